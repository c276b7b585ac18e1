#pragma once

#include <QFont>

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

// The application font at the given pixel size and weight.
QFont briskletSystemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont briskletFont(BriskletTextStyle style);
