#pragma once

#include "design/hex_color.h"

#include <QAnyStringView>
#include <QColor>

// The view-side name of the hex colour rule; same parsing as colorFromBriskletHex.
QColor colorFromHex(QAnyStringView hex);

QColor toQColor(BriskletRgb rgb);
