/*
 * Compares the quick JSON reader with QJsonDocument, which serves as the reference, on a table of
 * well-formed, odd and broken texts. Each text is parsed by both; if the quick reader returns a
 * document, one walk touches the members so that doubts found during lookup are recorded, and a
 * second walk compares kinds and values. The first walk has to come before undecided() is asked. A
 * text counts as decided when the quick reader returned a document and still has no doubts after
 * that walk.
 */
#include "agents/json_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads every member QJsonDocument found, so a repeated or escaped name shows as undecided.
void readAll(const QJsonValue &expected, const JsonLine::Value &actual) {
    // Where the two readings differ in kind the walk just stops here; reporting a mismatch is left
    // to expectSame.
    if (expected.isObject() && actual.isObject()) {
        const QJsonObject object = expected.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The key needs a variable of its own, because the Latin-1 view only points at its
            // bytes and must not outlive them. Latin-1 is enough while the member names in the
            // table are plain ASCII.
            const QByteArray key = it.key().toLatin1();
            readAll(it.value(), actual[QLatin1StringView(key)]);
        }
    }
    if (expected.isArray() && actual.isArray()) {
        const QJsonArray array = expected.toArray();
        qsizetype index = 0;
        for (const JsonLine::Value element : actual) {
            // Keeps array.at() in range if the quick reader yields more elements than the
            // reference; the count itself is checked in expectSame.
            if (index < array.size()) {
                readAll(array.at(index++), element);
            }
        }
    }
}

// Walks QJsonDocument's reading of a text and checks the quick reader gives the
// same kinds and values at every place.
void expectSame(const QJsonValue &expected, const JsonLine::Value &actual, const QString &where) {
    SCOPED_TRACE(where.toStdString());
    // A difference in kind ends this level at once, since comparing values of different kinds
    // would only add noise. An ASSERT returns from this call alone, so the caller goes on with the
    // next sibling.
    ASSERT_EQ(actual.isObject(), expected.isObject());
    ASSERT_EQ(actual.isArray(), expected.isArray());
    ASSERT_EQ(actual.isString(), expected.isString());
    ASSERT_EQ(actual.isDouble(), expected.isDouble());
    ASSERT_EQ(actual.isUndefined(), expected.isUndefined());
    // Asking with both defaults tells a boolean from a non-boolean without a kind check: null
    // answers false and then true, while a JSON false answers false both times.
    EXPECT_EQ(actual.toBool(false), expected.toBool(false));
    EXPECT_EQ(actual.toBool(true), expected.toBool(true));
    EXPECT_EQ(actual.toString(), expected.toString());
    if (expected.isDouble()) {
        // The comparison is exact, so both readers must round alike: 9007199254740993 is 2^53 + 1,
        // which a double can't hold.
        EXPECT_EQ(actual.toDouble(), expected.toDouble());
    }
    if (expected.isObject()) {
        const QJsonObject object = expected.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QByteArray key = it.key().toLatin1();
            expectSame(it.value(), actual[QLatin1StringView(key)], where + u'.' + it.key());
        }
        // A lookup that misses must give undefined, not some neighbouring member, and this is
        // tried on empty objects too.
        EXPECT_TRUE(actual["no such member"_L1].isUndefined());
    }
    if (expected.isArray()) {
        const QJsonArray array = expected.toArray();
        qsizetype index = 0;
        for (const JsonLine::Value element : actual) {
            ASSERT_LT(index, array.size());
            expectSame(array.at(index), element, where + QStringLiteral("[%1]").arg(index));
            ++index;
        }
        // The loop's own check catches surplus elements; this one catches an array that ended too
        // early.
        EXPECT_EQ(index, array.size());
    }
}

struct Line {
    const char *name;
    // Bytes rather than a QString, so that a row can hold broken UTF-8 such as \xc3\x28, where the
    // second byte can't continue the first.
    QByteArray text;
    // Whether the quick reader answers for itself; otherwise QJsonDocument is asked.
    bool decided;
};

TEST(JsonLine, ReadsWhatItTakesExactlyAsQJsonDocumentAndLeavesTheRestUndecided) {
    // With the object around them, the 300 arrays make 301 levels: well-formed JSON that the quick
    // reader is still expected to leave undecided.
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    const std::vector<Line> lines = {
        {"escapes", R"({"t":"say \"hi\" \\ \/ \b\f\n\r\t end","k":"a\"b"})", true},
        {"unicode escapes", R"({"t":"\u00e9\u4E2D\u0000\u001f\u007F"})", true},
        {"raw unicode", "{\"t\":\"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 caf\xc3\xa9\"}", true},
        {"spaces", " \t{ \"a\" :\r [ 1 , { \"b\" : null } , true , false ] , \"c\" : \"\" } \r\n", true},
        {"numbers",
         R"({"a":-0,"b":1.5e3,"c":123456789012345678901234,"d":0.1,"e":1E-5,"f":9007199254740993,"g":-12.5E+2})",
         true},
        {"nesting", R"({"a":[[[{"b":[true,false,null,{}]}]]],"e":{},"f":[]})", true},
        {"content blocks",
         R"({"type":"user","message":{"content":[{"type":"text","text":"one\ntwo"},{"type":"image"},"x",3]}})",
         true},
        {"surrogate pair", R"({"t":"\ud83d\ude00"})", false},
        {"lone surrogate", R"({"t":"\ud83d"})", false},
        {"bad utf-8", "{\"t\":\"\xc3\x28\"}", false},
        {"raw tab", "{\"t\":\"a\tb\"}", false},
        {"number too big", R"({"a":1e999})", false},
        {"leading zero", R"({"a":01})", false},
        {"bare fraction", R"({"a":.5})", false},
        {"cut fraction", R"({"a":1.})", false},
        {"plus sign", R"({"a":+1})", false},
        {"trailing comma", R"({"a":1,})", false},
        {"missing colon", R"({"a" 1})", false},
        {"single quotes", R"({'a':1})", false},
        {"cut off", R"({"type":"user","message":{"content":[{"type":"text","text":"cut)", false},
        {"garbage after", R"({} x)", false},
        {"two documents", R"({}{})", false},
        {"array at top", R"([1,2])", false},
        {"empty", "", false},
        {"bad literal", R"({"a":tru})", false},
        {"bad escape", R"({"a":"\x"})", false},
        {"short unicode escape", R"({"a":"\u12"})", false},
        {"repeated member", R"({"type":"assistant","type":"user"})", false},
        {"escaped member name", R"({"\u0074ype":"user"})", false},
        {"deep", "{\"a\":" + deep + "}", false},
    };
    for (const Line &line : lines) {
        SCOPED_TRACE(line.name);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.text, &error);
        const auto quick = JsonLine::parse(line.text);
        // Agreement is required in this direction only. The quick reader may decline well-formed
        // texts, such as the surrogate pair or the array at the top.
        if (quick) {
            // Whatever the quick reader takes, QJsonDocument takes too.
            ASSERT_EQ(error.error, QJsonParseError::NoError);
            ASSERT_TRUE(document.isObject());
            // Must run before undecided() is read: a repeated or escaped member name may come to
            // light only when members are looked up.
            readAll(document.object(), quick->root());
            if (!quick->undecided()) {
                expectSame(document.object(), quick->root(), QStringLiteral("$"));
            }
        }
        // Undecided has two forms that count the same here: no document at all, or a document that
        // gained a doubt while it was read.
        EXPECT_EQ(quick && !quick->undecided(), line.decided);
    }
}

} // namespace
