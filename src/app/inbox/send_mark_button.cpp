/*
 * Paints a round button by hand: a filled disc first, then an arrow stroked over it, with measures
 * derived from the side given at construction.
 */
#include "inbox/send_mark_button.h"

#include "inbox/brisklet_desktop_theme.h"

#include <QPainter>
#include <QPainterPath>

SendMarkButton::SendMarkButton(int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_side(side) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void SendMarkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = BriskletDesktopTheme::accent();
    if (!isEnabled()) {
        fill.setAlphaF(0.35);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));

    // An up arrow in the dark ink colour.
    const QColor ink(0x0A, 0x0A, 0x12);
    // A twelfth of the side, but at least 1.5: side 24 gives 2.0, while side 12 would give 1.0 and
    // gets 1.5.
    QPen pen(ink, qMax(1.5, m_side / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF centre = QRectF(rect()).center();
    const double half = m_side * 0.2;
    painter.drawLine(QPointF(centre.x(), centre.y() + half), QPointF(centre.x(), centre.y() - half));
    // With side 30, half is 6: the tip lies 6 above the centre, the wings 4.8 to either side and
    // 0.6 above it.
    QPainterPath head;
    head.moveTo(centre.x() - half * 0.8, centre.y() - half * 0.1);
    head.lineTo(centre.x(), centre.y() - half);
    head.lineTo(centre.x() + half * 0.8, centre.y() - half * 0.1);
    painter.drawPath(head);
}
