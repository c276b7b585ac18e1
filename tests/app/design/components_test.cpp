/*
 * Renders the usage ring and the chip and compares pixels of the grabbed image, then reads both
 * through the accessibility interface. The fixture applies the application style before each test,
 * since the expected colours come from the dark palette. Drawing tests give the widget its size
 * hint before grabbing it, so that sample points fall where expected. Translucent layers are
 * blended by hand to get the colour that should appear.
 */
#include "design/brisklet_chip.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/brisklet_usage_ring.h"
#include "design/color_from_hex.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace {

const QColor accent = colorFromHex(BriskletTokens::airyDark.accent);
const QColor border = colorFromHex(BriskletTokens::airyDark.border);
const QColor canvas = colorFromHex(BriskletTokens::airyDark.canvas);

// Blends top over an opaque bottom, channel by channel: 200 over 100 at 0.16 gives 32 + 84 = 116.
QColor over(const QColor &top, qreal opacity, const QColor &bottom) {
    auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

// The tolerance holds for each channel by itself, which leaves room for rounding and antialiasing:
// with 6, 100 matches 106 but not 107.
bool near(const QColor &a, const QColor &b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor &c) {
    return c.name().toStdString();
}

class DesignComponents : public testing::Test {
protected:
    void SetUp() override { applyBriskletStyle(*qApp); }
};

// The colour on the ring's circle at a clock position (0 = twelve o'clock, clockwise).
QColor ringColorAt(const BriskletUsageRing &ring, const QImage &image, double hours) {
    const QRectF r = ring.ringRect();
    // Twelve hours make a full turn, so 3 becomes a quarter turn: sine 1, cosine 0, the rightmost
    // point of the circle. Image y grows downward, so the cosine is subtracted below to put hour 0
    // at the top.
    const double angle = hours / 12 * 2 * std::numbers::pi;
    const double x = r.center().x() + r.width() / 2 * std::sin(angle);
    const double y = r.center().y() - r.height() / 2 * std::cos(angle);
    // Widget coordinates serve directly as image pixels, which needs a device pixel ratio of 1.
    return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
}

} // namespace

TEST_F(DesignComponents, UsageRingFillsClockwiseFromTwelve) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double progress;
        // Expected colour at 12, 1:30, 3, 4:30, 6 o'clock (just before), 7:30, 9, 10:30.
        const char *pattern;
    } cases[] = {
        {0.0, "bbbbbbbb"}, {-0.2, "bbbbbbbb"}, {0.25, "aaab?bbb"}, {0.5, "aaaa?bbb"},
        {1.0, "aaaaaaaa"}, {1.5, "aaaaaaaa"},  {nan, "aaaaaaaa"},
    };
    // Matched by index to the pattern letters. At 0.25 the arc ends at 3 o'clock, so the first
    // three letters are a and 4:30 is b; a question mark leaves that position unchecked.
    const double positions[] = {0, 1.5, 3, 4.5, 5.7, 7.5, 9, 10.5};
    for (const auto &c : cases) {
        BriskletUsageRing ring(c.progress, QStringLiteral("5h"), QStringLiteral("42%"));
        ring.resize(ring.sizeHint());
        const QImage image = ring.grab().toImage();
        for (int i = 0; i < 8; ++i) {
            const char want = c.pattern[i];
            if (want == '?') {
                continue;
            }
            const QColor got = ringColorAt(ring, image, positions[i]);
            EXPECT_TRUE(near(got, want == 'a' ? accent : border))
                << "progress " << c.progress << " at " << positions[i] << " o'clock: " << describe(got);
        }
    }
}

TEST_F(DesignComponents, UsageRingStoresClampedProgressAndReadsAsOneElement) {
    EXPECT_EQ(BriskletUsageRing::clampedProgress(1.5), 1.0);
    EXPECT_EQ(BriskletUsageRing::clampedProgress(-0.2), 0.0);
    // NaN fails every ordered comparison, so a plain bounds check would not settle it; the rule
    // here is that it counts as full.
    EXPECT_EQ(BriskletUsageRing::clampedProgress(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(BriskletUsageRing::clampedProgress(0.3), 0.3);

    // The ring keeps the clamped value, from the constructor and from the setter alike.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(BriskletUsageRing(1.5, QString(), QString()).progress(), 1.0);
    EXPECT_EQ(BriskletUsageRing(-0.2, QString(), QString()).progress(), 0.0);
    EXPECT_EQ(BriskletUsageRing(nan, QString(), QString()).progress(), 1.0);
    BriskletUsageRing stored(0.3, QString(), QString());
    stored.setProgress(-0.2);
    EXPECT_EQ(stored.progress(), 0.0);
    stored.setProgress(nan);
    EXPECT_EQ(stored.progress(), 1.0);

    BriskletUsageRing ring(0.42, QStringLiteral("5 小时"), QStringLiteral("42%"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&ring);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("5 小时 42%"));
    EXPECT_EQ(accessible->childCount(), 0);
    // The same interface object is asked again, so its name has to follow the setter.
    ring.setValueText(QStringLiteral("43%"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("5 小时 43%"));
}

TEST_F(DesignComponents, ChipSelectionSwitchesFillOutlineAndText) {
    BriskletChip chip(QStringLiteral("Queued items"), false);
    chip.resize(chip.sizeHint());
    ASSERT_EQ(chip.height(), 24);

    auto check = [&](bool selected) {
        const QImage image = chip.grab().toImage();
        const QColor fill = selected ? over(accent, 0.16, canvas) : canvas;
        // The outline lies on the fill, so it is blended over the fill and not the canvas: with
        // accent 200 and canvas 100, the fill is 116 and the outline 110 + 52.2, rounded to 162.
        const QColor outline = selected ? over(accent, 0.55, fill) : border;
        // Inside the left end of the capsule, clear of the text.
        EXPECT_TRUE(near(image.pixelColor(6, 12), fill)) << describe(image.pixelColor(6, 12));
        // The 1-point outline on the top edge.
        const QColor edge = image.pixelColor(chip.width() / 2, 0);
        EXPECT_TRUE(near(edge, outline)) << describe(edge) << " want " << describe(outline);

        // The strongest ink of the title: accent is blue, the secondary grey is not.
        QColor ink = fill;
        int strongest = 0;
        for (int y = 4; y < 20; ++y) {
            for (int x = 12; x < chip.width() - 12; ++x) {
                const QColor c = image.pixelColor(x, y);
                const int distance = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                                     std::abs(c.blue() - fill.blue());
                if (distance > strongest) {
                    strongest = distance;
                    ink = c;
                }
            }
        }
        // A failure here leaves only the lambda, so the later states are still checked. Past this
        // point ink is a drawn pixel and not its starting value, the fill.
        ASSERT_GT(strongest, 100) << "no title drawn";
        if (selected) {
            EXPECT_GT(ink.blue() - ink.red(), 60) << describe(ink);
        } else {
            EXPECT_LT(ink.blue() - ink.red(), 25) << describe(ink);
        }
    };
    check(false);
    chip.setSelected(true);
    check(true);
    chip.setSelected(false);
    check(false);
}

TEST_F(DesignComponents, ChipClickRunsActionWithoutTogglingAndReportsSelection) {
    int clicks = 0;
    BriskletChip chip(QStringLiteral("全部"), true, [&] { ++clicks; });
    chip.resize(chip.sizeHint());
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // A click only runs the action; the selection stays as constructed until setSelected is
    // called.
    EXPECT_TRUE(chip.isSelected());

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("全部"));
    EXPECT_TRUE(accessible->state().selected);
    chip.setSelected(false);
    EXPECT_FALSE(accessible->state().selected);
}

TEST_F(DesignComponents, LongChipTitleStaysOnOneLine) {
    const QString title = QStringLiteral("A very long filter title that would wrap in a narrow row of chips");
    BriskletChip chip(title);
    // A wrapped title would need more height and less width, so the usual height and room for the
    // full text plus 24 pixels rule it out together.
    EXPECT_EQ(chip.sizeHint().height(), 24);
    EXPECT_GE(chip.sizeHint().width(), chip.fontMetrics().horizontalAdvance(title) + 24);
}
