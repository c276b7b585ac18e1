/*
 * Checks how session snapshots, conversation messages with their images, approvals and decisions
 * turn into JSON and back. Writing is compared byte for byte through JsonWriter::compact, and
 * reading goes through each type's fromJson, which gives an empty optional for input it refuses.
 * Round trips then tie both directions together through operator==, and for snapshots and messages
 * through qHash as well. A required member that is missing, or a member of the wrong JSON type,
 * refuses the whole record, while an optional member that is null reads as absent and is left out
 * on writing.
 */
#include "codex/json_writer.h"
#include "remote/wire/remote_conversation_message.h"
#include "remote/wire/remote_message_image.h"
#include "remote/wire/zorn_remote_approval.h"
#include "remote/wire/zorn_remote_decision.h"
#include "remote/wire/zorn_session_snapshot.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A failed write becomes a text that matches none of the expected bytes, so the comparison fails
// with a readable value instead of dereferencing an empty result.
QByteArray bytes(const QJsonObject &object) {
    return JsonWriter::compact(object).value_or(QByteArray("<unwritable>"));
}

// The text passed in has to be valid JSON. Malformed text gives a null QJsonDocument and comes out
// as an empty array, which a reader would refuse for its shape and not for the member under test.
QJsonValue parse(const char *json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Numeric wire dates count seconds from this instant, which lies 978'307'200 seconds after the
// start of 1970.
QDateTime reference() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

TEST(ZornWireTypesTest, SessionSnapshotWritesItsMembersAndLeavesOutAnAbsentParent) {
    const ZornSessionSnapshot topLevel{QStringLiteral("session-1"),
                                       QStringLiteral("Fix /tmp"),
                                       QStringLiteral("/home/ana/app"),
                                       reference(),
                                       false,
                                       std::nullopt};
    // QJsonObject keeps its keys sorted, so the order of the struct's fields has no influence on
    // the bytes. Every "/" is expected as "\/", and updatedAt is 0 because the date equals the
    // reference instant.
    EXPECT_EQ(bytes(topLevel.toJson()), QByteArray(R"({"id":"session-1","isSubagent":false,)"
                                                   R"("projectDirectory":"\/home\/ana\/app",)"
                                                   R"("title":"Fix \/tmp","updatedAt":0})"));

    // A 1970 instant lies before the 2001 reference and is written as a negative number.
    const ZornSessionSnapshot subagent{QStringLiteral("task-7"),
                                       QStringLiteral("Subagent"),
                                       QString(),
                                       QDateTime::fromMSecsSinceEpoch(1'500, Qt::UTC),
                                       true,
                                       QStringLiteral("session-1")};
    const QJsonObject json = subagent.toJson();
    EXPECT_EQ(json.value(QStringLiteral("parentSessionID")).toString(), QStringLiteral("session-1"));
    // The date is 1.5 s after 1970, so the wire value is 1.5 - 978307200 = -978307198.5.
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("updatedAt")).toDouble(), 1.5 - 978'307'200.0);
    // Comparing an optional with a plain value also proves that the read succeeded, since an empty
    // optional equals no value.
    EXPECT_EQ(ZornSessionSnapshot::fromJson(json), subagent);
    EXPECT_EQ(ZornSessionSnapshot::fromJson(topLevel.toJson()), topLevel);
    EXPECT_EQ(qHash(*ZornSessionSnapshot::fromJson(json)), qHash(subagent));
    // Unequal values may share a hash in general. This holds for the chosen pair and shows that
    // the hash depends on the content.
    EXPECT_NE(qHash(subagent), qHash(topLevel));
}

TEST(ZornWireTypesTest, SessionSnapshotReadingIsStrict) {
    // The two readable rows show that an unknown member is ignored and a null parent is allowed.
    // The others each break one rule: the text "1" is not converted to a number, nor "false" to a
    // boolean, and 1e300 is a valid JSON number but, as 1e303 ms, far beyond what a 64-bit
    // millisecond count can hold.
    const struct {
        const char *json;
        bool readable;
    } cases[] = {
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":1.25,"isSubagent":false,"extra":[1]})",
         true},
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":1,"isSubagent":true,"parentSessionID":null})",
         true},
        {R"({"title":"t","projectDirectory":"","updatedAt":1,"isSubagent":false})", false},
        {R"({"id":null,"title":"t","projectDirectory":"","updatedAt":1,"isSubagent":false})", false},
        {R"({"id":"a","title":"t","updatedAt":1,"isSubagent":false})", false},
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":"1","isSubagent":false})", false},
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":1,"isSubagent":"false"})", false},
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":1,"isSubagent":false,"parentSessionID":3})",
         false},
        {R"({"id":"a","title":"t","projectDirectory":"","updatedAt":1e300,"isSubagent":false})", false},
        {R"(["a"])", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZornSessionSnapshot::fromJson(parse(c.json)).has_value(), c.readable) << c.json;
    }
    // The rows are picked by position, so the first two must stay in place. Here 1.25 s has to
    // become 1250 ms, which shows that the fraction is not cut off.
    const auto read = ZornSessionSnapshot::fromJson(parse(cases[0].json));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->updatedAt, reference().addMSecs(1'250));
    EXPECT_EQ(ZornSessionSnapshot::fromJson(parse(cases[1].json))->parentSessionID, std::nullopt);
}

TEST(ZornWireTypesTest, ConversationMessageLeavesOutAbsentMembersButWritesAnEmptyList) {
    const RemoteConversationMessage bare{QStringLiteral("u-0"), QStringLiteral("user"), QStringLiteral("hi"),
                                         std::nullopt, std::nullopt};
    EXPECT_EQ(bytes(bare.toJson()), QByteArray(R"({"id":"u-0","role":"user","text":"hi"})"));

    // A list that is present but empty is a different value from no list: it is written as
    // "images":[] and compares unequal to the bare message.
    RemoteConversationMessage empty = bare;
    empty.images = QList<RemoteMessageImage>{};
    EXPECT_EQ(bytes(empty.toJson()), QByteArray(R"({"id":"u-0","images":[],"role":"user","text":"hi"})"));
    EXPECT_NE(bare, empty);

    // The timestamp lies 500 ms before the reference and is written as -0.5. In the base64 text
    // the "/" is escaped like any other slash, while "+" and "=" stay as they are.
    const RemoteConversationMessage full{
        QStringLiteral("a-3"), QStringLiteral("assistant"), QStringLiteral("see"), reference().addMSecs(-500),
        QList<RemoteMessageImage>{
            {QStringLiteral("ab12"), QStringLiteral("image/png"), QStringLiteral("iVBO+/==")}}};
    EXPECT_EQ(
        bytes(full.toJson()),
        QByteArray(R"({"id":"a-3","images":[{"base64":"iVBO+\/==","id":"ab12","mediaType":"image\/png"}],)"
                   R"("role":"assistant","text":"see","timestamp":-0.5})"));
    // The three messages cover an absent, an empty and a filled image list, and each state has to
    // survive the round trip without turning into another.
    for (const auto &message : {bare, empty, full}) {
        const auto read = RemoteConversationMessage::fromJson(message.toJson());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, message);
        EXPECT_EQ(qHash(*read), qHash(message));
    }

    // Two messages that differ only in one image's id are different values.
    RemoteConversationMessage otherImage = full;
    (*otherImage.images)[0].id = QStringLiteral("ab13");
    // This fails if equality compares only whether images exist or how many there are.
    EXPECT_NE(otherImage, full);
    EXPECT_NE(qHash(otherImage), qHash(full));
}

TEST(ZornWireTypesTest, ConversationMessageReadingIsStrict) {
    // Empty text is accepted because the member only has to be present as a string. The timestamp
    // must be a number, so an ISO date is refused, and one incomplete image refuses the whole
    // message instead of being dropped from the list.
    const struct {
        const char *json;
        bool readable;
    } cases[] = {
        {R"({"id":"u-0","role":"user","text":"","timestamp":null,"images":null})", true},
        {R"({"id":"u-0","role":"user"})", false},
        {R"({"id":"u-0","role":"user","text":"x","timestamp":"2024-01-01T00:00:00Z"})", false},
        {R"({"id":"u-0","role":"user","text":"x","images":{}})", false},
        {R"({"id":"u-0","role":"user","text":"x","images":[{"id":"a","mediaType":"image/png"}]})", false},
        {R"({"id":"u-0","role":"user","text":"x","images":[{"id":"a","mediaType":"image/png","base64":7}]})",
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RemoteConversationMessage::fromJson(parse(c.json)).has_value(), c.readable) << c.json;
    }
    // Null has to read as absent for both members. If images came back as an empty list, writing
    // the message again would add "images":[].
    const auto read = RemoteConversationMessage::fromJson(parse(cases[0].json));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->timestamp.has_value());
    EXPECT_FALSE(read->images.has_value());
}

TEST(ZornWireTypesTest, ApprovalReadsOptionalTextsAndWritesOnlyPresentOnes) {
    // Here createdAt is a text that is kept as received, unlike the numeric dates of the session
    // snapshot. The unknown member and the null callId do not appear when the approval is written
    // again.
    const auto approval = ZornRemoteApproval::fromJson(
        parse(R"({"id":"ap-1","sessionId":"session-1","toolName":"shell","callId":null,)"
              R"("reason":"wants to run ls","createdAt":"2026-01-02T03:04:05Z","other":{"x":1}})"));
    ASSERT_TRUE(approval.has_value());
    EXPECT_EQ(approval->sessionId, QStringLiteral("session-1"));
    EXPECT_EQ(approval->callId, std::nullopt);
    EXPECT_EQ(approval->displayReason, std::nullopt);
    EXPECT_EQ(bytes(approval->toJson()),
              QByteArray(R"({"createdAt":"2026-01-02T03:04:05Z","id":"ap-1","reason":"wants to run ls",)"
                         R"("sessionId":"session-1","toolName":"shell"})"));
    // Two empty optionals would compare equal, so this relies on the assertion above that the
    // approval was read.
    EXPECT_EQ(ZornRemoteApproval::fromJson(approval->toJson()), approval);

    // Only id is required, yet an optional member that is present with the wrong type still
    // refuses the approval, as with a number for reason or createdAt.
    for (const char *json :
         {R"({"sessionId":"s"})", R"({"id":null})", R"({"id":5})", R"({"id":"a","reason":1})",
          R"({"id":"a","createdAt":1700000000})", R"(["id"])"}) {
        EXPECT_FALSE(ZornRemoteApproval::fromJson(parse(json)).has_value()) << json;
    }
}

TEST(ZornWireTypesTest, ApprovalTitleTakesTheFirstPresentField) {
    // The result of fromJson is dereferenced unchecked, so each text passed in needs a valid
    // string id.
    const auto title = [](const char *json) { return ZornRemoteApproval::fromJson(parse(json))->title(); };
    EXPECT_EQ(title(R"({"id":"a","displayReason":"Run ls?","reason":"r","toolName":"t"})"), "Run ls?");
    EXPECT_EQ(title(R"({"id":"a","displayReason":null,"reason":"r","toolName":"t"})"), "r");
    EXPECT_EQ(title(R"({"id":"a","toolName":"t"})"), "t");
    // With displayReason, reason and toolName all absent, the fixed text is used.
    EXPECT_EQ(title(R"({"id":"a"})"), "Zorn approval");
    // An empty text is a value: it does not fall through to the next field.
    EXPECT_EQ(title(R"({"id":"a","displayReason":"","reason":"r"})"), "");
}

TEST(ZornWireTypesTest, DecisionRequiresBothMembers) {
    const ZornRemoteDecision decision{QStringLiteral("ap-1"), QStringLiteral("rejected")};
    EXPECT_EQ(bytes(decision.toJson()), QByteArray(R"({"decision":"rejected","id":"ap-1"})"));
    EXPECT_EQ(ZornRemoteDecision::fromJson(decision.toJson()), decision);
    // The rows take away one member each, then give a null decision and a numeric id. None of them
    // falls back to a default.
    for (const char *json : {R"({"id":"ap-1"})", R"({"decision":"rejected"})",
                             R"({"id":"a","decision":null})", R"({"id":1,"decision":"rejected"})"}) {
        EXPECT_FALSE(ZornRemoteDecision::fromJson(parse(json)).has_value()) << json;
    }
}
