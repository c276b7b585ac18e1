/*
 * Tests the reader that finds a Codex session file by task id and takes the latest assistant reply
 * or the conversation from it. The fixture tests write JSON lines files with chosen modification
 * times into a temporary home and then query one reader set to the default sessions folder. The
 * reply lookup falls back to an older file when the newest has no reply, while the conversation
 * comes from the newest file alone. Timestamp parsing, which the date limits rest on, is checked
 * separately at the end.
 */
#include "remote/codex_session_reply_reader.h"

#include "platform/uuid.h"
#include "remote_test_support.h"
#include "support/fake_codex.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString fixtureId = QStringLiteral("5973b6c0-94b8-487b-a530-2aeb6098ae0e");
const QString fixtureRelative =
    QStringLiteral("2025/05/07/rollout-2025-05-07T17-24-21-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
const QString otherId = QStringLiteral("019A0000-0000-7000-8000-00000000ABCD");

// Dereferences the parsed value unchecked, so the text must be a valid timestamp with a zone.
QDateTime utc(const char *text) {
    return *CodexSessionReplyReader::parseTimestamp(QString::fromLatin1(text));
}

// Swaps the quoted role in an assistant line. The replacement runs over the whole line, so a text
// that is exactly the word assistant would be changed too.
QByteArray userLine(const QString &text) {
    QByteArray line = codexAssistantLine(text);
    return line.replace("\"assistant\"", "\"user\"");
}

class CodexSessionReplyReaderTest : public testing::Test {
protected:
    QString sessions() const { return home.filePath(QStringLiteral(".codex/sessions")); }

    // Writes a session file below the sessions folder with the given modification time.
    QString writeSession(const QString &relative, const QByteArray &bytes, const QDateTime &modified) {
        const QString path = sessions() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, bytes);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        // Setting the time needs an open file and has to come after the write, which itself moves
        // the modification time to the present.
        file.setFileTime(modified, QFileDevice::FileModificationTime);
        return path;
    }

    // Must be declared before the reader, whose default folder is worked out from the home
    // directory and has to land in this temporary one.
    TempHome home;
    CodexSessionReplyReader reader{CodexSessionReplyReader::defaultSessionsDirectory()};
    QDateTime older = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // A full minute apart, so which file counts as newest does not depend on how fast the test
    // writes or how finely the file system keeps time.
    QDateTime newer = older.addSecs(60);
};

} // namespace

TEST_F(CodexSessionReplyReaderTest, FixtureSessionGivesItsReplyAndConversation) {
    // The fixture sits in year, month and day folders, so finding it also proves that subfolders
    // are searched.
    writeSession(fixtureRelative, fixtureBytes(QStringLiteral("remote/sessions/") + fixtureRelative), older);
    EXPECT_EQ(reader.sessionsDirectory(), sessions());

    const QString reply = QStringLiteral("Fixed: the parser now\naccepts empty input.");
    EXPECT_EQ(reader.latestAssistantText(fixtureId), reply);
    // The task id matches in either letter case.
    EXPECT_EQ(reader.latestAssistantText(fixtureId.toUpper()), reply);

    struct DateCase {
        const char *after;
        std::optional<QString> reply;
    };
    // The limit is inclusive: 17:24:29.000 still gives the reply and one millisecond later gives
    // none. The last case is the first instant written with an offset, 19:24:29 minus two hours.
    const DateCase dates[] = {
        {"2025-05-07T17:24:29.000Z", reply},
        {"2025-05-07T17:24:29.001Z", std::nullopt},
        {"2025-05-07T17:24:26Z", reply},
        {"2025-05-07T19:24:29+02:00", reply},
    };
    for (const DateCase &c : dates) {
        EXPECT_EQ(reader.latestAssistantText(fixtureId, utc(c.after)), c.reply) << c.after;
    }

    const QList<RemoteConversationMessage> messages = reader.messages(fixtureId, 50);
    ASSERT_EQ(messages.size(), 5);
    EXPECT_EQ(messages[0], (RemoteConversationMessage{QStringLiteral("0-user"), QStringLiteral("user"),
                                                      QStringLiteral("Fix the failing test\nin parser.cpp"),
                                                      utc("2025-05-07T17:24:23Z"), std::nullopt}));
    EXPECT_EQ(messages[1], (RemoteConversationMessage{
                               QStringLiteral("1-assistant"), QStringLiteral("assistant"),
                               QStringLiteral("<b>Looking</b>"), utc("2025-05-07T17:24:26Z"), std::nullopt}));
    EXPECT_EQ(messages[2].id, QStringLiteral("2-user"));
    // A message with just an image keeps its place and number, with an empty text.
    EXPECT_EQ(messages[2].text, QString());
    ASSERT_TRUE(messages[2].images);
    ASSERT_EQ(messages[2].images->size(), 1);
    const RemoteMessageImage &image = messages[2].images->first();
    EXPECT_EQ(image.mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(image.base64, QStringLiteral("iVBORw0KGgo="));
    EXPECT_TRUE(image.id.startsWith(QStringLiteral("user-2-img-")));
    // The prefix "user-2-img-" is 11 characters long, so what follows it is the UUID, which the
    // next check wants in upper case.
    EXPECT_TRUE(Uuid::parse(image.id.mid(11)).has_value());
    EXPECT_EQ(image.id.mid(11), image.id.mid(11).toUpper());
    // An entry without a usable time is still listed, with no date.
    EXPECT_EQ(messages[3],
              (RemoteConversationMessage{QStringLiteral("3-user"), QStringLiteral("user"),
                                         QStringLiteral("<note> and more"), std::nullopt, std::nullopt}));
    EXPECT_EQ(messages[4].id, QStringLiteral("4-assistant"));
    EXPECT_EQ(messages[4].text, reply);

    // Reading again gives the same message ids but fresh image ids.
    EXPECT_NE(reader.messages(fixtureId, 50)[2].images->first().id, image.id);
    // The limit counts from the end and keeps the original numbers: of entries 0 to 4, the last
    // two start at 3.
    EXPECT_EQ(reader.messages(fixtureId, 2).first().id, QStringLiteral("3-user"));
    EXPECT_TRUE(reader.messages(fixtureId, 0).isEmpty());
}

// The decoy files carry the newer time, so accepting even one of them would push out the reply
// "right". The correct file has the id in lower case while the query uses upper case.
TEST_F(CodexSessionReplyReaderTest, TaskIdMatchesOnlyAsTheIdPartOfAFileName) {
    writeSession(QStringLiteral("a/rollout-2025-01-01T00-00-00-") + otherId.toLower() +
                     QStringLiteral(".jsonl"),
                 codexAssistantLine(QStringLiteral("right")), older);
    // Names that merely contain the id, or hide it, or use another extension.
    writeSession(QStringLiteral("b/rollout-") + otherId + QStringLiteral("-copy.jsonl"),
                 codexAssistantLine(QStringLiteral("copy")), newer);
    // The id must be set off from what stands before it; here an x is joined straight to it.
    writeSession(QStringLiteral("b/rollout-x") + otherId + QStringLiteral(".jsonl"),
                 codexAssistantLine(QStringLiteral("glued")), newer);
    // Letter case is ignored in the id but not in the extension.
    writeSession(QStringLiteral("b/rollout-") + otherId + QStringLiteral(".JSONL"),
                 codexAssistantLine(QStringLiteral("upper extension")), newer);
    writeSession(QStringLiteral("b/rollout-") + otherId + QStringLiteral(".json"),
                 codexAssistantLine(QStringLiteral("json")), newer);
    writeSession(QStringLiteral(".hidden/rollout-") + otherId + QStringLiteral(".jsonl"),
                 codexAssistantLine(QStringLiteral("hidden folder")), newer);
    writeSession(QStringLiteral("c/.rollout-") + otherId + QStringLiteral(".jsonl"),
                 codexAssistantLine(QStringLiteral("hidden file")), newer);
    // A folder with a perfectly matching name must not be taken for a session file.
    QDir().mkpath(sessions() + QStringLiteral("/d/rollout-") + otherId + QStringLiteral(".jsonl"));

    EXPECT_EQ(reader.latestAssistantText(otherId), QStringLiteral("right"));
    EXPECT_EQ(reader.messages(otherId, 10).size(), 1);
    // Ids that are not UUIDs never match, however much of a name they share.
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("rollout"), QStringLiteral("jsonl"),
                              QString(), otherId.mid(1), u' ' + otherId}) {
        EXPECT_FALSE(reader.latestAssistantText(id)) << id.toStdString();
        EXPECT_TRUE(reader.messages(id, 10).isEmpty()) << id.toStdString();
    }
    // A file whose whole name is the id counts too.
    writeSession(otherId + QStringLiteral(".jsonl"), codexAssistantLine(QStringLiteral("bare")), newer);
    // This file is newer than the one holding "right", so getting "bare" proves that it was
    // matched.
    EXPECT_EQ(reader.latestAssistantText(otherId), QStringLiteral("bare"));
}

TEST_F(CodexSessionReplyReaderTest, NewerFileFirstAndOlderOnlyWhenTheNewerHasNoReply) {
    const QString name = QStringLiteral("/rollout-") + otherId + QStringLiteral(".jsonl");
    writeSession(QStringLiteral("old") + name,
                 codexAssistantLine(QStringLiteral("old reply"), "2025-01-01T00:00:00Z"), older);
    const QString newest =
        writeSession(QStringLiteral("new") + name, userLine(QStringLiteral("question")), newer);

    // The newest file holds just a question at this point, so the reply comes from the older one.
    EXPECT_EQ(reader.latestAssistantText(otherId), QStringLiteral("old reply"));
    // The conversation comes from the newest file only.
    ASSERT_EQ(reader.messages(otherId, 10).size(), 1);
    EXPECT_EQ(reader.messages(otherId, 10).first().role, QStringLiteral("user"));

    writeFile(newest, userLine(QStringLiteral("question")) + codexAssistantLine(QStringLiteral("new reply")));
    QFile file(newest);
    file.open(QIODevice::ReadWrite);
    // Rewriting the file moved its time to the present; this puts back the time the test chose.
    file.setFileTime(newer, QFileDevice::FileModificationTime);
    EXPECT_EQ(reader.latestAssistantText(otherId), QStringLiteral("new reply"));
    // With a date after the old reply's time only undated lines pass.
    EXPECT_EQ(reader.latestAssistantText(otherId, utc("2025-01-01T00:00:00.001Z")),
              QStringLiteral("new reply"));
}

TEST_F(CodexSessionReplyReaderTest, RepliesAreCutAndBlankOnesDoNotReplaceEarlierOnes) {
    const QString name = QStringLiteral("rollout-") + otherId + QStringLiteral(".jsonl");
    // This letter takes two bytes in UTF-8, so a cut counted in bytes would leave 10,000 letters
    // instead of the 20,000 expected below.
    const QString longText = QString(25'000, u'\u00e9');
    writeSession(name,
                 codexAssistantLine(QStringLiteral("first")) + codexAssistantLine(longText) +
                     codexAssistantLine(QStringLiteral("  \n")),
                 older);
    EXPECT_EQ(reader.latestAssistantText(otherId), longText.left(20'000));
    // The blank reply came last in the file, yet the long one is the last message: blank replies
    // are missing from the conversation as well.
    EXPECT_EQ(reader.messages(otherId, 10).last().text, longText.left(20'000));

    // A reply more than 2,000,000 bytes before the end is out of reach.
    writeSession(name, codexAssistantLine(QStringLiteral("far")) + userLine(QString(2'000'000, u'x')), older);
    // The question's text alone fills 2,000,000 bytes, which puts the reply before it out of
    // reach. The conversation is not held to that same distance and still begins with "far".
    EXPECT_FALSE(reader.latestAssistantText(otherId));
    EXPECT_EQ(reader.messages(otherId, 10).first().text, QStringLiteral("far"));
}

TEST_F(CodexSessionReplyReaderTest, ConversationKeepsTheNewestEntriesWithTheirNumbers) {
    QByteArray bytes;
    // Even numbers are questions and odd ones replies, so the role in an expected id follows from
    // its number.
    for (int i = 0; i < 100; ++i) {
        bytes += (i % 2 == 0) ? userLine(QStringLiteral("q%1").arg(i))
                              : codexAssistantLine(QStringLiteral("a%1").arg(i));
        // Lines that are passed over do not advance the numbering.
        bytes +=
            R"({"type":"response_item","payload":{"type":"function_call","role":"assistant","content":[]}})"
            "\n";
        // The filler above has an accepted role but is not a message; this one is a message with a
        // role that is not accepted. Either is enough for a line to be skipped.
        bytes +=
            R"({"type":"response_item","payload":{"type":"message","role":"system","content":[{"text":"s"}]}})"
            "\n";
    }
    writeSession(QStringLiteral("rollout-") + otherId + QStringLiteral(".jsonl"), bytes, older);
    const QList<RemoteConversationMessage> messages = reader.messages(otherId, 80);
    ASSERT_EQ(messages.size(), 80);
    // Of the entries 0 to 99 the newest 80 begin at 20, an even number and so a question.
    // Numbering restarted at the cut would give 0 here.
    EXPECT_EQ(messages.first().id, QStringLiteral("20-user"));
    EXPECT_EQ(messages.first().text, QStringLiteral("q20"));
    EXPECT_EQ(messages.last().id, QStringLiteral("99-assistant"));
}

TEST(CodexSessionTimestampTest, OnlyInternetDateTimesParse) {
    struct Case {
        const char *text;
        std::optional<qint64> msSinceEpoch;
    };
    // Offsets are taken into account: 19:24:21.5+02:00 is 17:24:21.5 UTC, hence the ending 500.
    // Fractions come out in milliseconds, so .123456 gives 123. A missing zone, a space in place
    // of the T, 30 February and hour 25 all give none instead of a guessed time.
    const Case cases[] = {
        {"2025-05-07T17:24:21Z", 1746638661000},
        {"2025-05-07T17:24:21.123Z", 1746638661123},
        {"2025-05-07T17:24:21.123456Z", 1746638661123},
        {"2025-05-07T19:24:21.5+02:00", 1746638661500},
        {"2025-05-07T12:24:21-05:00", 1746638661000},
        {"2025-05-07T17:24:21", std::nullopt},
        {"2025-05-07", std::nullopt},
        {"2025-05-07 17:24:21Z", std::nullopt},
        {"2025-02-30T17:24:21Z", std::nullopt},
        {"2025-05-07T25:24:21Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = CodexSessionReplyReader::parseTimestamp(QString::fromLatin1(c.text));
        // Comparing optionals lets one check cover both a wrong time and text that should not have
        // parsed.
        EXPECT_EQ(parsed ? std::optional(parsed->toMSecsSinceEpoch()) : std::nullopt, c.msSinceEpoch)
            << c.text;
    }
}
