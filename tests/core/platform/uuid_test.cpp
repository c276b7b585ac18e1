/*
 * Pins down the text form of a UUID both ways: parsing takes hyphenated 8-4-4-4-12 hex in either
 * case and nothing looser, and formatting gives it back in upper case.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

TEST(Uuid, ParsesOnlyTheStrictForm)
{
    struct Case {
        const char *text;
        bool valid;
    };
    // The row with the trailing hyphen still has the right length of 36, so a length check alone
    // would let it through.
    const Case cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
        {"6F9619FF8B86D011B42D00C04FC964FF", false},
        {" 6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FG", false},
        {"6F9619FF-8B86-D011-B42D00C04FC964FF-", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Uuid::parse(QString::fromLatin1(c.text)).has_value(), c.valid) << c.text;
    }
}

TEST(Uuid, FormatsUpperCaseWithoutBraces)
{
    const auto uuid = Uuid::parse(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(Uuid::format(*uuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}
