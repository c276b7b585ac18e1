/*
 * Pins the exact bytes JsonWriter produces, from whole objects down to single strings and numbers.
 * The comparisons are byte for byte, so a change in spacing, key order, escaping or number format
 * fails here. A value that JSON cannot express must give no result at all.
 */
#include "codex/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

TEST(JsonWriter, WritesKnownVectorCompactSortedAndSlashEscaped) {
    // Keys are given out of order in both the inner and the outer object, so sorting has to apply
    // at every level.
    QJsonObject params{
        {QStringLiteral("useStateDbOnly"), true},
        {QStringLiteral("sourceKinds"), QJsonArray{QStringLiteral("cli"), QStringLiteral("vscode")}},
        {QStringLiteral("cursor"), QStringLiteral("a/b")},
        {QStringLiteral("limit"), 100},
        {QStringLiteral("archived"), false},
        {QStringLiteral("empty"), QJsonObject{}},
        {QStringLiteral("none"), QJsonValue::Null},
    };
    const QJsonObject line{
        {QStringLiteral("params"), params},
        {QStringLiteral("method"), QStringLiteral("thread/list")},
        {QStringLiteral("id"), 2},
    };
    EXPECT_EQ(JsonWriter::compact(line),
              QByteArray(R"({"id":2,"method":"thread\/list","params":{"archived":false,"cursor":"a\/b",)"
                         R"("empty":{},"limit":100,"none":null,"sourceKinds":["cli","vscode"],)"
                         R"("useStateDbOnly":true}})"));
}

TEST(JsonWriter, EscapesStringsLikeTheAppServerExpects) {
    struct Case {
        QString text;
        QByteArray expected;
    };
    // Only quotes, backslashes, slashes and control characters are escaped; other text stays as
    // raw UTF-8. Controls without a short form use lower-case hex, and a null string is written
    // like an empty one.
    const Case cases[] = {
        {QStringLiteral("quote \" backslash \\ slash /"), R"("quote \" backslash \\ slash \/")"},
        {QStringLiteral("line\nfeed\rtab\tbs\bff\f"), R"("line\nfeed\rtab\tbs\bff\f")"},
        {QString(QChar(0x01)) + QChar(0x1F), R"("\u0001\u001f")"},
        {QStringLiteral("日本 é \U0001F600"), "\"\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 \xF0\x9F\x98\x80\""},
        {QString(), R"("")"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JsonWriter::compact(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(JsonWriter, WritesNumbersShortestAndIntegersExactly) {
    struct Case {
        QJsonValue value;
        QByteArray expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
    // one. Negative zero loses its sign.
    const Case cases[] = {
        {QJsonValue(qint64(9007199254740993)), "9007199254740993"},
        {QJsonValue(-7), "-7"},
        {QJsonValue(5.0), "5"},
        {QJsonValue(0.1), "0.1"},
        {QJsonValue(-0.0), "0"},
        {QJsonValue(1.5e-7), "1.5e-07"},
        {QJsonValue(1e21), "1e+21"},
        {QJsonValue(1700000000.25), "1700000000.25"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JsonWriter::compact(c.value), c.expected) << c.expected.toStdString();
    }
}

TEST(JsonWriter, SortsKeysByScalarValue) {
    // U+1F600 must follow U+FFFD. Comparing UTF-16 units would reverse them, because its first
    // surrogate, 0xD83D, is the smaller unit.
    const QJsonObject object{
        {QStringLiteral("b"), 1},          {QStringLiteral("B"), 2},      {QStringLiteral("a"), 3},
        {QStringLiteral("\U0001F600"), 4}, {QStringLiteral("\uFFFD"), 5},
    };
    EXPECT_EQ(JsonWriter::compact(object),
              QByteArray("{\"B\":2,\"a\":3,\"b\":1,\"\xEF\xBF\xBD\":5,\"\xF0\x9F\x98\x80\":4}"));
}

TEST(JsonWriter, RefusesNumbersJsonCannotHold) {
    // One infinite element makes the whole array fail, not just that entry.
    EXPECT_FALSE(JsonWriter::compact(QJsonArray{1, std::numeric_limits<double>::infinity()}));
}
