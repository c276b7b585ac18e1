#include "inbox/capture_route_picker.h"

#include "capture/work_context_display.h"
#include "design/brisklet_style.h"
#include "design/menu_text.h"

#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalInset = 10;
constexpr int verticalInset = 7;
constexpr int lineSpacing = 2;

QFont smallFont() {
    QFont font = QApplication::font();
    font.setPixelSize(10);
    return font;
}

QFont titleFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

CaptureRoutePicker::CaptureRoutePicker(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    refreshAccessibility();
}

void CaptureRoutePicker::setRoute(const std::optional<QString> &selectedThreadID,
                                  const std::optional<QString> &selectedTitle,
                                  const QList<WorkContextItem> &contexts) {
    m_selectedThreadID = selectedThreadID;
    m_selectedTitle = selectedTitle;
    m_contexts = contexts;
    refreshAccessibility();
    update();
}

void CaptureRoutePicker::setEditable(bool editable) {
    setEnabled(editable);
}

QString CaptureRoutePicker::displayTitle() const {
    return CaptureTexts::pickerDisplayTitle(m_selectedTitle,
                                            CaptureTexts::findContext(m_contexts, m_selectedThreadID));
}

QString CaptureRoutePicker::metadata() const {
    return CaptureTexts::pickerMetadata(m_selectedThreadID,
                                        CaptureTexts::findContext(m_contexts, m_selectedThreadID));
}

void CaptureRoutePicker::refreshAccessibility() {
    setAccessibleDescription(displayTitle() + QStringLiteral("，") + metadata());
}

QMenu *CaptureRoutePicker::buildMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    connect(menu->addAction(L10n::text(QStringLiteral("未关联"))), &QAction::triggered, this, [this] {
        if (m_onSelect) {
            m_onSelect(std::nullopt);
        }
    });
    menu->addSeparator();
    for (const auto &context : m_contexts) {
        if (!context.isAvailable) {
            continue;
        }
        QAction *action = menu->addAction(literalMenuText(menuDisplayTitle(context)));
        if (m_selectedThreadID == context.id) {
            action->setIcon(inboxSymbol(QStringLiteral("checkmark")));
            action->setCheckable(true);
            action->setChecked(true);
        }
        const QString id = context.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (m_onSelect) {
                m_onSelect(id);
            }
        });
    }
    return menu;
}

QSize CaptureRoutePicker::sizeHint() const {
    const int height = verticalInset * 2 + QFontMetrics(smallFont()).height() * 2 +
                       QFontMetrics(titleFont()).height() + lineSpacing * 2;
    return {200, height};
}

QSize CaptureRoutePicker::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

void CaptureRoutePicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Text);
    fill.setAlphaF(isEnabled() ? (underMouse() ? 0.10 : 0.07) : 0.04);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(background, fill);

    const QColor secondary = briskletSecondaryTextColor();
    const QColor tertiary = briskletTertiaryTextColor();
    QColor primary = palette().color(QPalette::Text);
    if (!isEnabled()) {
        primary.setAlphaF(0.6);
    }
    const int width = this->width() - horizontalInset * 2;
    int top = verticalInset;
    const QFontMetrics small(smallFont());
    const QFontMetrics title(titleFont());

    painter.setFont(smallFont());
    painter.setPen(secondary);
    painter.drawText(QRect(horizontalInset, top, width, small.height()), Qt::AlignLeft,
                     small.elidedText(m_label, Qt::ElideRight, width));
    top += small.height() + lineSpacing;
    painter.setFont(titleFont());
    painter.setPen(primary);
    painter.drawText(QRect(horizontalInset, top, width, title.height()), Qt::AlignLeft,
                     title.elidedText(displayTitle(), Qt::ElideRight, width));
    top += title.height() + lineSpacing;
    painter.setFont(smallFont());
    painter.setPen(tertiary);
    painter.drawText(QRect(horizontalInset, top, width, small.height()), Qt::AlignLeft,
                     small.elidedText(metadata(), Qt::ElideRight, width));
}
