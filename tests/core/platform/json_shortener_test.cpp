/*
 * Checks a shortener that copies JSON while cutting long strings, so that the copy still parses.
 * Input goes in by pieces through feed(), and result() gives the copy, or nothing when it would
 * grow past the limit. The helper runs each input through two shorteners, and the tests then look
 * at the cuts and at the size of the copy.
 */
#include "platform/json_shortener.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The copy, fed whole and fed a byte at a time: the two must agree, whatever the cut.
std::optional<QByteArray> shortened(const QByteArray &json, qsizetype units, qsizetype limit = 1 << 20) {
    JsonShortener whole(units, limit);
    whole.feed(json);
    JsonShortener bytewise(units, limit);
    for (const char c : json) {
        // Pieces of one byte split multi-byte characters and escapes in the middle, so the
        // shortener has to carry its state from one call to the next.
        bytewise.feed(QByteArrayView(&c, 1));
    }
    EXPECT_EQ(whole.result(), bytewise.result()) << json.toStdString();
    return whole.result();
}

} // namespace

// Every string keeps its first units as the parser counts them, cut between characters,
// and the structure around it stays whole.
TEST(JsonShortener, KeepsTheStartOfEveryStringAndTheWholeStructure) {
    struct Case {
        const char *name;
        QByteArray json;
        qsizetype units;
        QString text; // the "t" member as the copy parses
    };
    // Units are UTF-16 code units. In \"a😀b\" the letter takes 1 and the emoji 2: with 2 units
    // just \"a\" fits, and the \"b\" after the dropped emoji is not used to fill the gap; with 3
    // units the result is \"a😀\".
    const Case cases[] = {
        {"short strings stay", R"({ "t" : "abc", "n" : [1, 2.5, true, null] })", 5, QStringLiteral("abc")},
        {"ASCII cut", R"({"t":"abcdefgh","n":[1]})", 3, QStringLiteral("abc")},
        {"two-byte and three-byte characters are one unit each",
         QByteArray(R"({"t":")") + QStringLiteral("éü中文x").toUtf8() + R"(","n":[1]})", 4,
         QStringLiteral("éü中文")},
        {"a four-byte character is two units, kept whole or not at all",
         QByteArray(R"({"t":"a)") + QStringLiteral("😀b").toUtf8() + R"(","n":[1]})", 2, QStringLiteral("a")},
        {"a four-byte character that fits",
         QByteArray(R"({"t":"a)") + QStringLiteral("😀b").toUtf8() + R"(","n":[1]})", 3, QStringLiteral("a😀")},
        {"escapes are one unit and never cut", R"({"t":"a\"\\\n\"b","n":[1]})", 4, QStringLiteral("a\"\\\n")},
        {"an escaped quote past the cut does not end the string", R"({"t":"ab\"},\"x\":\"","n":[1]})", 1,
         QStringLiteral("a")},
        {"a \\u escape is one unit", R"({"t":"\u00e9\u4e2dz","n":[1]})", 2, QStringLiteral("é中")},
        {"an escaped surrogate pair stays together", R"({"t":"a\ud83d\ude00b","n":[1]})", 2,
         QStringLiteral("a")},
        {"an escaped surrogate pair that fits", R"({"t":"a\ud83d\ude00b","n":[1]})", 3, QStringLiteral("a😀")},
    };
    for (const Case &c : cases) {
        const auto copy = shortened(c.json, c.units);
        ASSERT_TRUE(copy.has_value()) << c.name;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*copy, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.name << ": " << copy->toStdString();
        EXPECT_EQ(document.object().value(QStringLiteral("t")).toString(), c.text) << c.name;
        // In the cut cases \"n\" comes after the shortened string, so finding it unchanged shows
        // that the copy picked up the structure again at the right quote.
        EXPECT_EQ(document.object().value(QStringLiteral("n")),
                  QJsonDocument::fromJson(c.json).object().value(QStringLiteral("n")))
            << c.name;
    }
}

// However long the input, the copy stays within its limit, or there is none.
TEST(JsonShortener, HoldsNoMoreThanItsLimit) {
    const QByteArray longText = QByteArray(R"({"t":")") + QByteArray(4 << 20, 'x') + R"("})";
    // Spaces between tokens are not copied, so 4 MiB of them take nothing from the limit of 64
    // bytes.
    const QByteArray spaced = "{" + QByteArray(4 << 20, ' ') + R"("t":"x"})";
    // Here short strings add up: each \"abcdef\", shrinks to \"abc\", which is 6 bytes, and 65536
    // of them need 393216, far over the limit of 65536. A cut-off copy would not parse, so there
    // is none.
    const QByteArray manyStrings = "[" + QByteArray(R"("abcdef",)").repeated(1 << 16) + R"("g"])";
    EXPECT_EQ(shortened(longText, 3, 64), QByteArray(R"({"t":"xxx"})"));
    EXPECT_EQ(shortened(spaced, 3, 64), QByteArray(R"({"t":"x"})"));
    EXPECT_EQ(shortened(manyStrings, 3, 64 * 1024), std::nullopt);
}
