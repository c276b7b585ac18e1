/*
 * Paints one end of a route as a three-line button and pops up a menu of tasks to choose from.
 * setRoute() stores the selection and the task list, and the painted lines, the accessible
 * description and the menu are all derived from them. A choice in the menu is only reported
 * through m_onSelect; the picker's own fields stay as they were, so the new route shows once
 * setRoute() is called with it.
 */
#include "inbox/capture_route_picker.h"

#include "capture/work_context_display.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/line_limited_text.h"
#include "design/menu_text.h"

#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int horizontalInset = 10;
constexpr int verticalInset = 7;
constexpr int lineSpacing = 2;

QFont smallFont() {
    return briskletSystemFont(10);
}

QFont titleFont() {
    return briskletSystemFont(12, QFont::Medium);
}

// Tall enough for a line in Latin letters or in Chinese.
qreal lineHeight(const QFont &font) {
    return measuredLineHeight(QStringLiteral("Ag\u4E2D"), font);
}

} // namespace

CaptureRoutePicker::CaptureRoutePicker(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    // The menu is built anew for each click, so it lists the tasks as they are at that moment.
    // popup() returns at once, so the menu has to delete itself on closing; otherwise closed menus
    // would pile up as children of the picker.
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
    // Reads the three fields just assigned, so it has to come after them.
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
        // A selected task that is no longer available is skipped as well, and then no entry
        // carries the check mark.
        if (!context.isAvailable) {
            continue;
        }
        QAction *action = menu->addAction(literalMenuText(menuDisplayTitle(context)));
        if (m_selectedThreadID == context.id) {
            action->setIcon(inboxSymbol(QStringLiteral("checkmark")));
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Copied because the action can fire after this loop has ended, and after setRoute() has
        // replaced m_contexts.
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
    // Has to match what paintEvent() stacks: small, title and small line with two gaps between
    // them. The sum is rounded up so that fractional line heights are not cut off.
    const int height =
        verticalInset * 2 + qCeil(lineHeight(smallFont()) * 2 + lineHeight(titleFont()) + lineSpacing * 2);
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
    qreal top = verticalInset;
    const auto line = [&](const QString &text, const QFont &font, const QColor &color, qreal height) {
        painter.setPen(color);
        LineLimitedText(text, font, width, 1).draw(painter, QPointF(horizontalInset, top));
        top += height + lineSpacing;
    };
    line(m_label, smallFont(), secondary, lineHeight(smallFont()));
    line(displayTitle(), titleFont(), primary, lineHeight(titleFont()));
    line(metadata(), smallFont(), tertiary, lineHeight(smallFont()));
}
