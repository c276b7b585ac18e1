/*
 * Checks how colour text becomes three 8-bit channels, and that the palette's roles keep to one
 * strict spelling. The parser accepts far looser input than the palette uses, and text without a
 * usable number gives black.
 */
#include "design/brisklet_tokens.h"
#include "design/hex_color.h"

#include <gtest/gtest.h>

namespace {

struct HexCase {
    const char16_t *text;
    BriskletRgb expected;
};

// The number's low 24 bits are the colour: "7E84FFAA" loses its 7E, and "#FFF" is 0x000FFF, not
// white. Parsing stops at the first bad digit, so "12345G" is 0x012345. One "#" is dropped only at
// the very start. Values beyond 64 bits clamp to all ones, while leading zeros do not count as
// overflow.
const HexCase hexCases[] = {
    {u"#7E84FF", {0x7E, 0x84, 0xFF}},
    {u"7E84FF", {0x7E, 0x84, 0xFF}},
    {u"0x7E84FF", {0x7E, 0x84, 0xFF}},
    {u"0X7e84ff", {0x7E, 0x84, 0xFF}},
    {u"#0x7E84FF", {0x7E, 0x84, 0xFF}},
    {u"\n\t 7E84FF", {0x7E, 0x84, 0xFF}},
    {u"##7E84FF", {0, 0, 0}},
    {u" #7E84FF", {0, 0, 0}},
    {u"", {0, 0, 0}},
    {u"#", {0, 0, 0}},
    {u"hello", {0, 0, 0}},
    {u"0x", {0, 0, 0}},
    {u"#FFF", {0x00, 0x0F, 0xFF}},
    {u"80FF0000", {0xFF, 0x00, 0x00}},
    {u"7E84FFAA", {0x84, 0xFF, 0xAA}},
    {u"12345G", {0x01, 0x23, 0x45}},
    {u"#7E84FF#", {0x7E, 0x84, 0xFF}},
    {u"FFFFFFFFFFFFFFFF", {0xFF, 0xFF, 0xFF}},
    {u"00000000000000000001", {0x00, 0x00, 0x01}},
    {u"10000000000000000", {0xFF, 0xFF, 0xFF}},
    {u"#123456789ABCDEF0123", {0xFF, 0xFF, 0xFF}},
};

} // namespace

TEST(HexColor, ParsesLikeAPlainHexNumber) {
    for (const HexCase &c : hexCases) {
        const BriskletRgb rgb = colorFromBriskletHex(QStringView(c.text));
        EXPECT_EQ(rgb, c.expected) << QString::fromUtf16(c.text).toStdString() << " gave " << int(rgb.red)
                                   << "," << int(rgb.green) << "," << int(rgb.blue);
    }
}

TEST(HexColor, ComponentsAreEightBitFractions) {
    const BriskletRgb accent = colorFromBriskletHex(BriskletTokens::airyDark.accent);
    EXPECT_DOUBLE_EQ(accent.redF(), 126 / 255.0);
    EXPECT_DOUBLE_EQ(accent.greenF(), 132 / 255.0);
    EXPECT_DOUBLE_EQ(accent.blueF(), 1.0);
}

TEST(BriskletTokens, EveryRoleIsAHashAndSixUpperCaseDigits) {
    const BriskletTokens &t = BriskletTokens::airyDark;
    // The roles are listed by hand, so a new one is checked only after it is added here.
    for (QLatin1String role : {t.accent, t.success, t.warning, t.failure, t.canvas, t.surface,
                               t.surfaceRaised, t.border, t.textPrimary, t.textSecondary, t.textTertiary}) {
        // The length must hold before the characters are read by index.
        ASSERT_EQ(role.size(), 7);
        EXPECT_EQ(role.front(), QLatin1Char('#'));
        for (qsizetype i = 1; i < role.size(); ++i) {
            const char c = role.at(i).toLatin1();
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << role.data();
        }
    }
    EXPECT_EQ(colorFromBriskletHex(t.border), (BriskletRgb{0x24, 0x24, 0x2E}));
}
