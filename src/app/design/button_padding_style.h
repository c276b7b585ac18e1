#pragma once

#include <QProxyStyle>

// The space between a push button's edge and its text on either side, as the
// prominent buttons' style sheets have it ("padding: 3px 10px").
inline constexpr int briskletButtonPadding = 10;

// Fusion leaves about 5 pixels beside a push button's text, so a long label such as
// "Copy and open Codex" nearly touches the frame. This gives every bordered push button
// drawn by the style the same side space as the prominent ones.
class ButtonPaddingStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of `base`.
    explicit ButtonPaddingStyle(QStyle *base);

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;
};
