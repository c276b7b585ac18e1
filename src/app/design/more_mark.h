#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

// The mark of a "more" menu button: three dots one above the other, in one solid colour,
// sized from the font of the texts around the button so that it grows with the desktop's
// font. A theme's icon drawn that small thins its dots to a faint blur.
QPixmap moreMark(const QFont &font, const QColor &color);
