/*
 * Gives the inbox its colours from two sources. The token colours are parsed from hex text on
 * first use and kept in function statics, while canvas and card read the application palette at
 * each call and so follow a palette change.
 */
#include "inbox/brisklet_desktop_theme.h"

#include "design/hex_color.h"

#include <QApplication>
#include <QPalette>

namespace BriskletDesktopTheme {

const BriskletTokens &tokens() {
    // The token set is fixed, so caching colours taken from it is sound.
    return BriskletTokens::airyDark;
}

QColor fromHex(QLatin1String hex) {
    const BriskletRgb rgb = colorFromBriskletHex(hex);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QColor accent() {
    static const QColor color = fromHex(tokens().accent);
    return color;
}

QColor mint() {
    static const QColor color = fromHex(tokens().success);
    return color;
}

QColor warning() {
    static const QColor color = fromHex(tokens().warning);
    return color;
}

QColor failure() {
    static const QColor color = fromHex(tokens().failure);
    return color;
}

QColor canvas() {
    return QApplication::palette().color(QPalette::Window);
}

QColor card() {
    return QApplication::palette().color(QPalette::Base);
}

} // namespace BriskletDesktopTheme
