/*
 * Feeds a table of version pairs through VersionOrder::compare in both operand orders, so each row
 * also checks that swapping the sides flips the sign.
 */
#include "update/version_order.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct OrderCase {
    const char *left;
    const char *right;
    // The result is matched exactly, so it must be -1, 0 or 1; "1.10" against "1.9" gives 1
    // because 10 exceeds 9.
    int expected;
};

TEST(VersionOrder, ComparesDigitRunsByValueAndTheRestByCharacter) {
    const OrderCase cases[] = {
        {"1.10", "1.9", 1},
        {"2.0", "1.9.9", 1},
        {"1.2.1", "1.2", 1},
        {"1.2", "1.2", 0},
        {"0.1", "0", 1},
        {"1.0", "0", 1},
        {"0.1.0", "0.1.0", 0},
        {"1.01", "1.1", 0},
        {"1.0b", "1.0a", 1},
        {"1.0A", "1.0a", -1},
        {"99999999999999999999.0", "1.0", 1},
        {"", "0", -1},
    };
    for (const auto &[left, right, expected] : cases) {
        EXPECT_EQ(VersionOrder::compare(QString::fromLatin1(left), QString::fromLatin1(right)), expected)
            << left << " vs " << right;
        EXPECT_EQ(VersionOrder::compare(QString::fromLatin1(right), QString::fromLatin1(left)), -expected)
            << right << " vs " << left;
    }
}

} // namespace
