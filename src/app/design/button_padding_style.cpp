/*
 * Widens the size of framed push buttons that carry text, so the text keeps its side space; other
 * contents pass through with the base style's size.
 */
#include "design/button_padding_style.h"

#include <QStyleOptionButton>

#include <algorithm>

ButtonPaddingStyle::ButtonPaddingStyle(QStyle *base)
    : QProxyStyle(base) {}

QSize ButtonPaddingStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                           const QSize &contentsSize, const QWidget *widget) const {
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type != CT_PushButton) {
        return size;
    }
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // Flat buttons draw no frame, so there is no edge to keep the text from.
    if (button && !button->text.isEmpty() && !(button->features & QStyleOptionButton::Flat)) {
        // The larger width wins, so a base style that leaves more room is not narrowed: contents
        // 120 wide ask for at least 140.
        size.setWidth(std::max(size.width(), contentsSize.width() + 2 * briskletButtonPadding));
    }
    return size;
}
