/*
 * Checks that text and the capture panel scale with the desktop font, and which weight Chinese
 * glyphs are drawn in. The first test changes the application font for each case and reads the
 * resulting sizes. The second lays out mixed Latin and Chinese text and asks the font that really
 * drew the Chinese, because the requested weight does not tell which face the fallback supplied.
 */
#include "capture/panel_placement.h"
#include "design/brisklet_fonts.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Sets the application (desktop) font to a pixel size for one test.
class DesktopFontSize {
public:
    // Saves the font before changing it; the destructor puts it back, so later tests see the
    // original size.
    explicit DesktopFontSize(int pixels)
        : m_saved(QGuiApplication::font()) {
        QFont font = m_saved;
        font.setPixelSize(pixels);
        QGuiApplication::setFont(font);
    }
    ~DesktopFontSize() { QGuiApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// The weight of the face that draws the first Chinese glyph of the text.
int chineseFaceWeight(const QFont &font) {
    QTextLayout layout(QStringLiteral("Title 标题"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        // U+6807 is "标", the first Chinese character of the laid-out text. If no run's font has
        // it, the function returns -1.
        if (raw.supportsCharacter(QChar(0x6807))) {
            return QFontDatabase::weight(raw.familyName(), raw.styleName());
        }
    }
    return -1;
}

} // namespace

TEST(TextScale, SizesGrowWithTheDesktopFontAndNeverShrinkBelowTheDesigned) {
    struct Case {
        int desktopPixels;
        int body;
        int caption;
        int title;
        QSize panel;
    };
    // At 26 pixels, twice the designed 13, everything doubles: caption 10 to 20, panel 520×280 to
    // 1040×560. At 8 pixels the designed sizes stay.
    const Case cases[] = {
        {8, 13, 10, 22, QSize(520, 280)},
        {13, 13, 10, 22, QSize(520, 280)},
        {26, 26, 20, 44, QSize(1040, 560)},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so each case starts from the saved font.
        const DesktopFontSize desktop(c.desktopPixels);
        EXPECT_EQ(briskletFont(BriskletTextStyle::body).pixelSize(), c.body) << c.desktopPixels;
        EXPECT_EQ(briskletFont(BriskletTextStyle::caption).pixelSize(), c.caption) << c.desktopPixels;
        EXPECT_EQ(briskletFont(BriskletTextStyle::title).pixelSize(), c.title) << c.desktopPixels;
        EXPECT_EQ(briskletMonospacedFont(10).pixelSize(), c.caption) << c.desktopPixels;
        EXPECT_EQ(capturePanelSize(), c.panel) << c.desktopPixels;
    }
}

TEST(TextScale, ChineseBesideMediumOrDemiboldLatinIsNeverDrawnBold) {
    ASSERT_GT(chineseFaceWeight(briskletSystemFont(12)), 0) << "no Chinese font installed";
    QFont styled = briskletFont(BriskletTextStyle::subheadline);
    setBriskletWeight(styled, QFont::DemiBold);
    // With Debian's Noto Sans CJK (regular and bold only) each of these is the regular face.
    for (const QFont &font : {briskletSystemFont(12, QFont::Medium), briskletSystemFont(20, QFont::DemiBold),
                              briskletMonospacedFont(12, QFont::DemiBold), styled}) {
        const int weight = chineseFaceWeight(font);
        EXPECT_GE(weight, int(QFont::Normal)) << font.toString().toStdString();
        EXPECT_LT(weight, int(QFont::Bold)) << font.toString().toStdString();
    }
    // Bold stays bold.
    EXPECT_EQ(chineseFaceWeight(briskletSystemFont(13, QFont::Bold)), int(QFont::Bold));
}
