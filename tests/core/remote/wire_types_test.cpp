/*
 * Checks the exact bytes, the strict reading and the round trips of the remote command, command
 * result, thread snapshot and zorn message, along with the date and base64 helpers. encoded()
 * turns a record into bytes and decode() reads them back, while fromJson starts from JSON that is
 * already parsed. The fixtures share three fixed UUIDs and build dates in milliseconds from 2001,
 * whereas the wire carries seconds. Most cases start from one sample command and change a single
 * member, so a failure points at that member.
 */
#include "remote/wire/remote_command.h"
#include "remote/wire/remote_command_result.h"
#include "remote/wire/remote_thread_snapshot.h"
#include "remote/wire/wire_date.h"
#include "remote/wire/wire_json.h"
#include "remote/wire/zorn_remote_message.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// QUuid stores the value and not its spelling. The ids are given in lower case here and expected
// in upper case in the bytes, so the tests cover the casing chosen by the writer.
const QUuid commandId = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
const QUuid phoneId = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid executorId = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));

// The constant is the distance from 1970 to 2001 in milliseconds. Arguments may be negative:
// reference(-250) is a quarter of a second before 2001 and goes out as -0.25.
QDateTime reference(qint64 msSince2001) {
    return QDateTime::fromMSecsSinceEpoch(978307200000 + msSince2001, Qt::UTC);
}

// The images are absent and createdAt is 1500 ms, which is written as 1.5. Each call returns a new
// value, so a test can change its copy without affecting the others.
RemoteCommand sampleCommand() {
    return RemoteCommand{commandId,
                         phoneId,
                         executorId,
                         QStringLiteral("019a0000-0000-7000-8000-000000000001"),
                         QStringLiteral("Run the tests"),
                         std::nullopt,
                         reference(1500)};
}

} // namespace

TEST(RemoteWireTypesTest, RecordsWriteTheirExactBytes) {
    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray expected;
    };
    // Together with the plain sample, these two commands cover the three states of the optional
    // list: absent, one entry, and present but empty.
    RemoteCommand withImages = sampleCommand();
    withImages.images = QStringList{QStringLiteral("AAEC/w==")};
    RemoteCommand emptyImages = sampleCommand();
    emptyImages.images = QStringList{};
    // Members are expected in sorted order whatever the order of the fields. Whole seconds have no
    // decimal point (0 and -978307200), and 123 ms becomes 0.123. An absent optional such as reply
    // or projectDirectory leaves no member behind, while the snapshot's lastReply is a plain
    // string and is written even when it is empty.
    const Case cases[] = {
        {"command without images", sampleCommand().encoded(),
         R"({"createdAt":1.5,"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
         R"("phoneID":"11111111-2222-3333-4444-555555555555","text":"Run the tests",)"
         R"("threadID":"019a0000-0000-7000-8000-000000000001"})"},
        {"command with one image", withImages.encoded(),
         R"({"createdAt":1.5,"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
         R"("images":["AAEC\/w=="],"phoneID":"11111111-2222-3333-4444-555555555555","text":"Run the tests",)"
         R"("threadID":"019a0000-0000-7000-8000-000000000001"})"},
        {"a present empty image list stays an array", emptyImages.encoded(),
         R"({"createdAt":1.5,"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
         R"("images":[],"phoneID":"11111111-2222-3333-4444-555555555555","text":"Run the tests",)"
         R"("threadID":"019a0000-0000-7000-8000-000000000001"})"},
        {"result without reply",
         RemoteCommandResult{commandId, RemoteDeliveryState::delivered, std::nullopt, reference(0)}.encoded(),
         R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","state":"delivered","updatedAt":0})"},
        {"result with reply, date in 1970",
         RemoteCommandResult{commandId, RemoteDeliveryState::uncertain, QStringLiteral("Done."),
                             QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}
             .encoded(),
         R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","reply":"Done.","state":"uncertain","updatedAt":-978307200})"},
        {"snapshot without project",
         RemoteThreadSnapshot{QStringLiteral("t-1"), QStringLiteral("Fix \"it\""), std::nullopt, QString(),
                              reference(-250), executorId}
             .encoded(),
         R"({"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"t-1","lastReply":"","title":"Fix \"it\"","updatedAt":-0.25})"},
        {"snapshot with project",
         RemoteThreadSnapshot{QStringLiteral("t-2"), QStringLiteral("T"), QStringLiteral("/home/u/p"),
                              QStringLiteral("ok"), reference(123), executorId}
             .encoded(),
         R"({"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"t-2","lastReply":"ok","projectDirectory":"\/home\/u\/p",)"
         R"("title":"T","updatedAt":0.123})"},
        {"zorn message without images",
         ZornRemoteMessage{QStringLiteral("s-1"), QStringLiteral("hi"), std::nullopt}.encoded(),
         R"({"sessionId":"s-1","text":"hi"})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.name;
    }
}

TEST(RemoteWireTypesTest, CommandBodiesReadByTheStrictRules) {
    // The braces and createdAt are left out on purpose, so that each row can add its own members
    // and close the object, or leave it open to get malformed input.
    const QByteArray base =
        R"("id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","phoneID":"11111111-2222-3333-4444-555555555555",)"
        R"("executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","threadID":"019a0000-0000-7000-8000-000000000001",)"
        R"("text":"Run the tests")";
    struct Case {
        const char *name;
        QByteArray body;
        bool readable;
        std::optional<QStringList> images;
    };
    // Null images read as absent, but an empty array stays a present, empty list. createdAt is
    // required and must be a number that fits a date: 1e300 seconds exceeds a 64-bit count of
    // milliseconds. A single entry that is not a string refuses the whole command.
    const Case cases[] = {
        {"no images member", "{" + base + R"(,"createdAt":1.5})", true, std::nullopt},
        {"images null", "{" + base + R"(,"createdAt":1.5,"images":null})", true, std::nullopt},
        {"images empty", "{" + base + R"(,"createdAt":1.5,"images":[]})", true, QStringList{}},
        {"unknown members ignored", "{" + base + R"(,"createdAt":1.5,"extra":{"x":1}})", true, std::nullopt},
        {"createdAt missing", "{" + base + "}", false, std::nullopt},
        {"createdAt null", "{" + base + R"(,"createdAt":null})", false, std::nullopt},
        {"createdAt as string", "{" + base + R"(,"createdAt":"1.5"})", false, std::nullopt},
        {"createdAt beyond any instant", "{" + base + R"(,"createdAt":1e300})", false, std::nullopt},
        {"images not an array", "{" + base + R"(,"createdAt":1.5,"images":"AAAA"})", false, std::nullopt},
        {"image not a string", "{" + base + R"(,"createdAt":1.5,"images":[1]})", false, std::nullopt},
        {"not an object", "[" + base + "]", false, std::nullopt},
        {"not JSON", "{" + base, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto command = RemoteCommand::decode(c.body);
        ASSERT_EQ(command.has_value(), c.readable) << c.name;
        if (command) {
            // Both sides are optionals, so an absent list and an empty one count as different
            // here.
            EXPECT_EQ(command->images, c.images) << c.name;
            EXPECT_EQ(command->createdAt, reference(1500)) << c.name;
            // A lower-case id reads and is written again in upper case.
            EXPECT_TRUE(command->encoded().contains(R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")"))
                << c.name;
        }
    }

    // Every UUID member must be a strict 8-4-4-4-12 text; nothing else is judged while reading.
    const QJsonObject good = sampleCommand().toJson();
    // QUuid::fromString also accepts the form in braces, so the reader needs a stricter check of
    // its own for the first value to be refused. The others lack the dashes, start with a space,
    // or are not a string at all.
    for (const char *member : {"id", "phoneID", "executorID"}) {
        for (const QJsonValue &bad :
             {QJsonValue(QStringLiteral("{11111111-2222-3333-4444-555555555555}")),
              QJsonValue(QStringLiteral("11111111222233334444555555555555")),
              QJsonValue(QStringLiteral(" 11111111-2222-3333-4444-555555555555")), QJsonValue(42)}) {
            // A fresh copy for each value keeps the other two ids valid, so the refusal can only
            // come from the member being replaced.
            QJsonObject object = good;
            object.insert(QString::fromLatin1(member), bad);
            EXPECT_FALSE(RemoteCommand::fromJson(object)) << member << bad.toString().toStdString();
        }
    }
    // Unlike the three ids, threadID is plain text, and an empty text is accepted too.
    QJsonObject loose = good;
    loose.insert(QStringLiteral("threadID"), QStringLiteral("not a uuid"));
    loose.insert(QStringLiteral("text"), QString());
    EXPECT_TRUE(RemoteCommand::fromJson(loose));
}

TEST(RemoteWireTypesTest, ResultStatesAndZornMessagesAreExact) {
    // The body has updatedAt before state, but the expected bytes have them in sorted order.
    // Reading therefore must not depend on the order of members, and writing must not repeat the
    // order received.
    for (const char *state : {"processing", "delivered", "failed", "uncertain"}) {
        const QByteArray body =
            QByteArray(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","updatedAt":2,"state":")") + state +
            R"("})";
        const auto result = RemoteCommandResult::decode(body);
        ASSERT_TRUE(result) << state;
        EXPECT_EQ(rawValue(result->state), QString::fromLatin1(state));
        EXPECT_FALSE(result->reply.has_value());
        EXPECT_EQ(result->encoded(), QByteArray(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","state":")") +
                                         state + R"(","updatedAt":2})");
    }
    // State names match by exact case, and an unknown one refuses the result instead of being
    // mapped to a state such as uncertain.
    for (const char *state : {"Delivered", "DELIVERED", "done", ""}) {
        const QByteArray body =
            QByteArray(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","updatedAt":2,"state":")") + state +
            R"("})";
        EXPECT_FALSE(RemoteCommandResult::decode(body)) << state;
        EXPECT_FALSE(remoteDeliveryStateFromRawValue(QString::fromLatin1(state)));
    }

    // Member names are case-sensitive. "sessionID" counts as an unknown member, which leaves the
    // required sessionId missing.
    EXPECT_FALSE(ZornRemoteMessage::decode(R"({"sessionID":"s-1","text":"hi"})"));
    const auto message = ZornRemoteMessage::decode(R"({"sessionId":"s-1","text":"hi","images":["AA=="]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->sessionId, QStringLiteral("s-1"));
    EXPECT_EQ(message->images, QStringList{QStringLiteral("AA==")});
}

TEST(RemoteWireTypesTest, RecordsReadBackEqualAndDatesExactly) {
    // The fixed seed repeats the same sequence on every run, so a failing date can be reproduced
    // with the same standard library.
    std::mt19937_64 random(7);
    // The range is about 127 years to either side of 2001. In seconds such a value has at most 10
    // digits before the point and 3 after it, which a double can carry, so each millisecond can be
    // recovered exactly if the reader rounds and does not truncate.
    std::uniform_int_distribution<qint64> ms(-4'000'000'000'000, 4'000'000'000'000);
    for (int i = 0; i < 500; ++i) {
        RemoteCommand command = sampleCommand();
        command.createdAt = reference(ms(random));
        command.images = QStringList{QStringLiteral("AAAA"), QString()};
        EXPECT_EQ(RemoteCommand::decode(command.encoded()), command);

        // The title and id hold non-ASCII characters, the id a slash as well, and the reply a line
        // break, so escaping and UTF-8 both have to reverse cleanly.
        const RemoteThreadSnapshot snapshot{QStringLiteral("id/\u00e9"), QStringLiteral("\u4efb\u52a1"),
                                            QStringLiteral("/p"),        QStringLiteral("line\nline"),
                                            reference(ms(random)),       executorId};
        EXPECT_EQ(RemoteThreadSnapshot::decode(snapshot.encoded()), snapshot);

        // A reply that is present but empty must not come back as an absent one, since the two
        // compare unequal.
        const RemoteCommandResult result{commandId, RemoteDeliveryState::failed, QStringLiteral(""),
                                         reference(ms(random))};
        EXPECT_EQ(RemoteCommandResult::decode(result.encoded()), result);
    }
    // A date of 0 is the reference instant itself.
    EXPECT_EQ(WireDate::fromJson(QJsonValue(0)), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));

    // Equality covers every field, an absent optional equals only an absent one.
    RemoteCommand other = sampleCommand();
    other.images = QStringList{};
    EXPECT_NE(other, sampleCommand());
    other = sampleCommand();
    // One millisecond is the smallest step QDateTime can hold, so equality must not round to
    // seconds.
    other.createdAt = other.createdAt.addMSecs(1);
    EXPECT_NE(other, sampleCommand());
}

TEST(RemoteWireTypesTest, StrictBase64RefusesAnythingLoose) {
    // nullopt stands for a refusal, which keeps a decode that succeeds with zero bytes distinct
    // from one that fails.
    struct Case {
        const char *text;
        std::optional<QByteArray> bytes;
    };
    // The length 4 is given explicitly because the data starts with a zero byte, where a plain C
    // string would end. As a worked case, "+/+/" holds the values 62, 63, 62, 63, whose 24 bits
    // regroup into the bytes fb ff bf.
    const Case cases[] = {
        {"", QByteArray()},
        {"AAEC/w==", QByteArray("\x00\x01\x02\xff", 4)},
        {"+/+/", QByteArray("\xfb\xff\xbf", 3)},
        {"TWE=", QByteArray("Ma")},
        {"TWFu", QByteArray("Man")},
        {"TWE", std::nullopt},    // missing padding
        {"TW E=", std::nullopt},  // white space
        {"TWFu\n", std::nullopt}, // line break
        {"TW=u", std::nullopt},   // padding in the middle
        {"T===", std::nullopt},   // too much padding
        {"TWE-", std::nullopt},   // URL alphabet
        {"TWE_", std::nullopt},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", std::nullopt}, // non-ASCII
    };
    for (const Case &c : cases) {
        // QByteArray::fromBase64 skips invalid characters by default, so these refusals need
        // stricter handling. The non-ASCII row becomes four characters after fromUtf8, which means
        // a check for a multiple of four cannot refuse it on its own.
        EXPECT_EQ(WireJson::decodeStrictBase64(QString::fromUtf8(c.text)), c.bytes) << c.text;
    }
}
