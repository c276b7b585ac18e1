/*
 * Derives the fonts and scaled lengths of the windows from the desktop's default font. Sizes are
 * given as designed pixels and multiplied by briskletTextScale(), while weights pass through
 * shownWeight(), which adapts them to the faces the Chinese font has. The scale is read anew on
 * each call, but fonts and lengths already handed out keep their values. The functions need a
 * running QGuiApplication.
 */
#include "design/brisklet_fonts.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>

namespace {

// The size the designed pixel sizes were taken from.
constexpr qreal designedBodyPixels = 13;

// A font set in points reports a pixel size of -1, so its size is converted: 10 points at 96 dpi
// are 13.33 pixels. Without a screen 96 dpi is assumed.
qreal pixelsOf(const QFont &font) {
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    return font.pointSizeF() * dpi / 72;
}

// Whether the font that draws Chinese for the application font has a face between regular
// and bold. Debian's Noto Sans CJK has only the two, so a demibold request falls to bold.
bool chineseHasIntermediateWeights() {
    // Computed at the first call and kept for the life of the process, so a later change of the
    // application font does not alter the answer.
    static const bool answer = [] {
        // Laying out a sample lets Qt do its usual font fallback; the glyph run then names the
        // family that really draws the characters, which may not be the application font's own.
        QTextLayout layout(QStringLiteral("中文"), QGuiApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.isEmpty()) {
            // With no glyphs to judge by, requested weights are left as they are.
            return true;
        }
        const QString family = runs.first().rawFont().familyName();
        const QStringList styles = QFontDatabase::styles(family);
        return std::any_of(styles.begin(), styles.end(), [&family](const QString &style) {
            const int weight = QFontDatabase::weight(family, style);
            return weight > QFont::Normal && weight < QFont::Bold;
        });
    }();
    return answer;
}

QFont::Weight shownWeight(QFont::Weight weight) {
    // The font probe comes last, so requests for regular or lighter and bold or heavier never
    // trigger it.
    if (weight <= QFont::Normal || weight >= QFont::Bold || chineseHasIntermediateWeights()) {
        return weight;
    }
    return QFont::Medium;
}

} // namespace

qreal briskletTextScale() {
    // A 16-pixel default font gives about 1.23; a 10-pixel one would give 0.77 and is raised to 1.
    return std::max<qreal>(1, pixelsOf(QGuiApplication::font()) / designedBodyPixels);
}

int briskletScaled(qreal designedLength) {
    return qRound(designedLength * briskletTextScale());
}

QSize briskletScaled(QSize designedSize) {
    return QSize(briskletScaled(designedSize.width()), briskletScaled(designedSize.height()));
}

QFont briskletSystemFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // QFont accepts only pixel sizes above zero, hence the lower bound after rounding.
    font.setPixelSize(std::max(1, briskletScaled(pixelSize)));
    font.setWeight(shownWeight(weight));
    return font;
}

QFont briskletMonospacedFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The scale comes from the application font here too, so both kinds of text grow by the same
    // factor.
    font.setPixelSize(std::max(1, briskletScaled(pixelSize)));
    font.setWeight(shownWeight(weight));
    return font;
}

void setBriskletWeight(QFont &font, QFont::Weight weight) {
    font.setWeight(shownWeight(weight));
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
    // Reached only by a value outside the enumeration; it gets the body font.
    return briskletSystemFont(13);
}
