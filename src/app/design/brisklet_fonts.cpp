#include "design/brisklet_fonts.h"

#include <QGuiApplication>

QFont briskletSystemFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont briskletFont(BriskletTextStyle style) {
    switch (style) {
    case BriskletTextStyle::largeTitle:
        return briskletSystemFont(26);
    case BriskletTextStyle::title:
        return briskletSystemFont(22);
    case BriskletTextStyle::title2:
        return briskletSystemFont(17);
    case BriskletTextStyle::title3:
        return briskletSystemFont(15);
    case BriskletTextStyle::headline:
        return briskletSystemFont(13, QFont::Bold);
    case BriskletTextStyle::subheadline:
        return briskletSystemFont(11);
    case BriskletTextStyle::body:
        return briskletSystemFont(13);
    case BriskletTextStyle::callout:
        return briskletSystemFont(12);
    case BriskletTextStyle::footnote:
    case BriskletTextStyle::caption:
    case BriskletTextStyle::caption2:
        return briskletSystemFont(10);
    }
    return briskletSystemFont(13);
}
