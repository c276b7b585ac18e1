/*
 * Converts parsed hex channels into an opaque QColor for the views.
 */
#include "design/color_from_hex.h"

QColor colorFromHex(QAnyStringView hex) {
    return toQColor(colorFromBriskletHex(hex));
}

QColor toQColor(BriskletRgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}
