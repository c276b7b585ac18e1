/*
 * Shows one status as a widget that takes both its size and its painting from CaptureStatusStyle.
 * A change of status therefore refreshes the accessible name, the layout and the pixels together.
 */
#include "inbox/capture_status_badge.h"

#include "inbox/capture_status_style.h"
#include "inbox/capture_texts.h"

#include <QPainter>

CaptureStatusBadge::CaptureStatusBadge(CaptureStatus status, QWidget *parent)
    : QWidget(parent)
    , m_status(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(CaptureTexts::statusDisplayName(status));
}

void CaptureStatusBadge::setStatus(CaptureStatus status) {
    if (m_status == status) {
        return;
    }
    m_status = status;
    setAccessibleName(CaptureTexts::statusDisplayName(status));
    // The display names can differ in width, so the layout has to ask for the fixed size again.
    updateGeometry();
    update();
}

QSize CaptureStatusBadge::sizeHint() const {
    return CaptureStatusStyle::badgeSize(m_status);
}

void CaptureStatusBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    CaptureStatusStyle::paintBadge(painter, rect(), m_status);
}
