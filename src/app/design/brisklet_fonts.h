#pragma once

#include <QFont>
#include <QSize>

// The text styles the windows name, with sizes in device-independent pixels.
enum class BriskletTextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2,
};

// How much larger than the designed sizes the desktop's own text is: its default font in
// pixels over 13, never below 1. Every size of the windows' texts is multiplied by it.
qreal briskletTextScale();
// A designed length (a text size, a fixed window size) at the desktop's text scale.
int briskletScaled(qreal designedLength);
// A designed size (a window's default or minimum) at the desktop's text scale.
QSize briskletScaled(QSize designedSize);

// The application font at the given designed pixel size (scaled) and weight. Weights between
// regular and bold ask for medium where the Chinese font has only regular and bold faces, so
// Chinese glyphs come out regular beside medium Latin ones rather than bold.
QFont briskletSystemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The desktop's fixed-pitch font at the given designed pixel size (scaled).
QFont briskletMonospacedFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont briskletFont(BriskletTextStyle style);
// Gives a font of the windows another weight, by the rule of briskletSystemFont.
void setBriskletWeight(QFont &font, QFont::Weight weight);
