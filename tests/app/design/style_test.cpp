/*
 * Checks the colours, palette and symbol icons that the rest of the interface draws with. Hex
 * parsing is compared with the core rule, and the palette with the design tokens after the style
 * is applied to the application. The icon tests walk the whole symbol table, render each entry to
 * an image and inspect its pixels, since an icon that is not null can still draw nothing or, once
 * recoloured, fill in as a block.
 */
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/symbol_icon.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSet>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

class DesignStyle : public testing::Test {
protected:
    // Sets the style anew for each test, so none depends on another having run first.
    void SetUp() override { applyBriskletStyle(*qApp); }
};

} // namespace

TEST(ColorFromHex, MatchesTheCoreRuleAndIsOpaque) {
    // Covers doubled and "0x" prefixes, three and eight digits, and a letter that is no hex digit.
    // Whatever the core rule makes of them, both parsers must agree and the colour must be opaque.
    for (const char *text : {"#7E84FF", "0x7E84FF", "##7E84FF", "#FFF", "7E84FFAA", "12345G", ""}) {
        const QColor color = colorFromHex(QLatin1String(text));
        const BriskletRgb rgb = colorFromBriskletHex(QLatin1String(text));
        EXPECT_EQ(color, QColor(rgb.red, rgb.green, rgb.blue)) << text;
        EXPECT_EQ(color.alpha(), 255);
    }
    // A literal anchor beside the comparison above: 7E, 84 and FF are 126, 132 and 255.
    EXPECT_EQ(colorFromHex(BriskletTokens::airyDark.accent), QColor(126, 132, 255));
}

TEST_F(DesignStyle, DarkPaletteAndFusion) {
    // Fusion under the application's own adjustments.
    const auto *adjusted = qobject_cast<const QProxyStyle *>(qApp->style());
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(adjusted->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const QPalette palette = qApp->palette();
    EXPECT_EQ(palette.color(QPalette::Window), colorFromHex(BriskletTokens::airyDark.canvas));
    EXPECT_EQ(palette.color(QPalette::WindowText), colorFromHex(BriskletTokens::airyDark.textPrimary));
    EXPECT_EQ(palette.color(QPalette::Base), colorFromHex(BriskletTokens::airyDark.surface));
    EXPECT_EQ(palette.color(QPalette::Highlight), colorFromHex(BriskletTokens::airyDark.accent));
    // Disabled text has its own palette group, so it is looked up there and not in the active one.
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text),
              colorFromHex(BriskletTokens::airyDark.textTertiary));
    EXPECT_LT(palette.color(QPalette::Window).lightness(), palette.color(QPalette::WindowText).lightness());
}

TEST_F(DesignStyle, EverySymbolHasAThemeIconThatDraws) {
    QSet<QString> symbols;
    for (const SymbolIconEntry &entry : symbolIconTable()) {
        const QString symbol = QString::fromLatin1(entry.symbol);
        EXPECT_FALSE(symbols.contains(symbol)) << "duplicate " << entry.symbol;
        symbols.insert(symbol);

        const QIcon icon = symbolIcon(symbol);
        // Stops the test here, because a null icon has no pixels to look at.
        ASSERT_FALSE(icon.isNull()) << entry.symbol << " → " << entry.iconName;
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        bool drawn = false;
        // Both loops end at the first pixel that is not fully transparent; one is enough to prove
        // that something was drawn.
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x) {
                drawn = qAlpha(image.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(drawn) << entry.symbol << " → " << entry.iconName << " is blank";
    }
    EXPECT_EQ(freedesktopIconName(u"sparkles"), QStringLiteral("tools-wizard"));
    EXPECT_EQ(freedesktopIconName(u"no.such.symbol"), std::nullopt);
    EXPECT_TRUE(symbolIcon(u"no.such.symbol").isNull());
}

TEST_F(DesignStyle, TintedSymbolTakesTheColour) {
    const QColor warning = colorFromHex(BriskletTokens::airyDark.warning);
    const QImage image = tintedSymbolIcon(u"star.fill", warning, 16)
                             .pixmap(16, 16)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels are compared. Along smoothed edges the colour is stored
            // with partial alpha and may come back slightly rounded.
            if (c.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(c.rgb(), warning.rgb());
            }
        }
    }
    // Without this, an image with no opaque pixel would pass the loop unchecked.
    EXPECT_GT(opaque, 0);
}

// Recolouring a symbol must leave its glyph readable: a multi-colour emblem recoloured as a
// whole becomes a solid blot, which is what "checkmark" once gave (a filled square).
TEST_F(DesignStyle, TintedSymbolsKeepTheirGlyph) {
    const QColor accent = colorFromHex(BriskletTokens::airyDark.accent);
    for (const SymbolIconEntry &entry : symbolIconTable()) {
        const QString symbol = QString::fromLatin1(entry.symbol);
        if (symbol == QStringLiteral("circle.fill")) {
            continue; // a filled circle is its whole shape
        }
        // Several small sizes are tried, because a theme may supply a different drawing for each.
        for (const int side : {11, 12, 14, 16}) {
            SCOPED_TRACE(testing::Message() << entry.symbol << " → " << entry.iconName << " at " << side);
            const QImage image = tintedSymbolIcon(symbol, accent, side)
                                     .pixmap(side, side)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            if (!isOneColourGlyph(image)) {
                continue; // kept its own colours, glyph included
            }
            int covered = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // A pixel counts as covered from half opacity, so faint smoothing at the edges
                    // does not add to the area.
                    covered += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
                }
            }
            // At 12 by 12 there are 144 pixels, so a glyph must cover fewer than 108 of them.
            EXPECT_LT(covered, image.width() * image.height() * 3 / 4) << "a solid blot";
        }
    }
    // The first run marks the chosen agent with the accent-coloured check.
    const QImage check = tintedSymbolIcon(u"checkmark", accent, 12).pixmap(12, 12).toImage();
    EXPECT_TRUE(isOneColourGlyph(check));
}
