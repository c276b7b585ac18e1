/*
 * Checks the text and numbers used to show usage: percentages, progress fractions and window
 * titles in English and Chinese. Each function is called directly with plain values.
 */
#include "inbox/usage_format.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(UsageFormat, PercentPrintsShortestRoundTripWithPointZero) {
    struct Case {
        double value;
        const char *expected;
    };
    // Whole numbers gain ".0", and other values keep just the digits needed to read back the same
    // double. 0.00012 stays in plain notation, while 0.00001 switches to an exponent.
    const Case cases[] = {
        {42, "42.0"},
        {12.5, "12.5"},
        {0, "0.0"},
        {100, "100.0"},
        {33.333333333333336, "33.333333333333336"},
        {0.1, "0.1"},
        {99.99, "99.99"},
        {0.0005, "0.0005"},
        {0.00012, "0.00012"},
        {100000, "100000.0"},
        {0.00001, "1e-05"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UsageFormat::percentNumber(c.value), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(UsageFormat, ProgressIsHeldWithinZeroAndOne) {
    EXPECT_DOUBLE_EQ(UsageFormat::progress(0), 0.0);
    EXPECT_DOUBLE_EQ(UsageFormat::progress(42), 0.42);
    EXPECT_DOUBLE_EQ(UsageFormat::progress(100), 1.0);
    // 150 / 100 would be 1.5 and is held at 1; negative input is held at 0.
    EXPECT_DOUBLE_EQ(UsageFormat::progress(150), 1.0);
    EXPECT_DOUBLE_EQ(UsageFormat::progress(-3), 0.0);
}

TEST(UsageFormat, WindowTitlesByLengthAndLanguage) {
    struct Case {
        std::optional<qint64> minutes;
        const char *english;
        const char *chinese;
    };
    // Only 10080 minutes is named weekly; 20160 becomes 20160 / 60 = 336 hours. 90 is no whole
    // number of hours, so it stays in minutes.
    const Case cases[] = {
        {std::nullopt, "Usage window", "额度周期"},
        {10080, "Weekly", "每周"},
        {300, "5h window", "5 小时"},
        {1440, "24h window", "24 小时"},
        {90, "90m window", "90 分钟"},
        {20160, "336h window", "336 小时"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UsageFormat::windowTitle(c.minutes, false), QString::fromUtf8(c.english));
        EXPECT_EQ(UsageFormat::windowTitle(c.minutes, true), QString::fromUtf8(c.chinese));
    }
}
