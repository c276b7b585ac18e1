/*
 * Builds a small home folder of session logs, cached titles and attachments, then checks what
 * ZornSessionReader makes of it. A test writes its files first through the ZornFiles helpers and
 * then asks a new reader for sessions, subagents or messages, so what it shares with the reader is
 * the folder on disk. The listing tests set the dates of the logs, because order and limits depend
 * on them. The message tests follow the numbers in the ids, which must count kept messages and
 * nothing else. The decompression test calls ZstdLog directly, on a log file written the same way.
 */
#include "agents/zorn/zorn_session_reader.h"
#include "agents/zorn/zstd_log.h"

#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "support/zorn_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ZornFiles;

namespace {

// Counts minutes from 09:00 UTC on 1 March 2026, so at(5) is 09:05 and a larger number is a newer
// log. Entries that must stay out of a list often get the latest date, which would put them at its
// head if they were let in.
QDateTime at(int minutes) {
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
}

// Reduces a result to its ids in the order returned, so one comparison covers membership, order
// and count.
QStringList ids(const QList<ZornSessionSnapshot> &sessions) {
    QStringList list;
    for (const auto &s : sessions) {
        list.append(s.id);
    }
    return list;
}

// GoogleTest makes a new fixture object for each test, so each has its own m_home and starts
// without the logs of another.
class ZornSessionReaderTest : public testing::Test {
protected:
    QString home() const { return m_home.path(); }
    // Returns a reader by value for the same home each time; the tests call it again after writing
    // more files.
    ZornSessionReader reader() const { return ZornSessionReader::inHome(home()); }

    TempHome m_home;
};

} // namespace

// Both functions work on the folder name alone, so this needs no home folder. In the first case
// the wrapping dashes go and ~0020, the hexadecimal code of a space, becomes that space, giving
// "Users-ana-my app"; the project name is what follows the last dash, "my app".
TEST(ZornSessionReaderNames, ProjectNameAndDecodedFolderName) {
    const struct {
        const char *folder;
        const char *project;
        // Dashes go in pairs: "-" stays as it is, and "--home-bo-tools-" loses its opening pair
        // but keeps the single dash at the end. The project name passes over that last dash and is
        // still "tools". A name made up of wrapping dashes decodes to nothing, and the project
        // name then falls back to "Zorn session".
        const char *decoded;
    } cases[] = {
        {"--Users-ana-my~0020app--", "my app", "Users-ana-my app"},
        {"-", "-", "-"},
        {"--", "Zorn session", ""},
        {"----", "Zorn session", ""},
        {"plain", "plain", "plain"},
        {"--home-bo-tools-", "tools", "home-bo-tools-"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZornSessionReader::projectName(QString::fromUtf8(c.folder)), QString::fromUtf8(c.project))
            << c.folder;
        EXPECT_EQ(ZornSessionReader::decodedFolderName(QString::fromUtf8(c.folder)),
                  QString::fromUtf8(c.decoded))
            << c.folder;
    }
}

// Covers the fallbacks for title and folder in one listing. The logs are written out of date
// order, so the expected order has to come from sorting.
TEST_F(ZornSessionReaderTest, ListsTopLevelSessionsNewestFirstWithTitlesFromTheCache) {
    const QString project = QStringLiteral("--home-ana-my~0020app--");
    const QList<QByteArray> log{header()};
    // Without a cache record the title is the fixed "Untitled session" and the directory is the
    // decoded folder name, "home-ana-my app".
    writeLog(home(), project, QStringLiteral("session-nocache"), log, at(1));
    writeLog(home(), project, QStringLiteral("session-own-title"), log, at(5));
    // A cached title that differs from the project name is used as it stands, outer spaces
    // included.
    writeCache(home(), QStringLiteral("session-own-title"), QStringLiteral("/home/ana/my app"),
               QStringLiteral("  Fix the build "));
    writeLog(home(), project, QStringLiteral("session-prompt"), log, at(3));
    // Trimmed, this title equals the project name "my app" and so does not count as a title. The
    // prompts come next: the first is blank and passed over, the second is trimmed and cut from
    // 100 characters to 80.
    writeCache(home(), QStringLiteral("session-prompt"), QStringLiteral("/home/ana/my app"),
               QStringLiteral(" my app\n"),
               {QStringLiteral("   \n"), QStringLiteral("\n  ") + QString(100, u'x') + QStringLiteral("  ")});
    writeLog(home(), project, QStringLiteral("session-no-prompt"), log, at(2));
    // The title is compared with the name from the log's folder, not with the cached directory:
    // "/srv/app" ends in "app", yet "my app" is still rejected. With no prompt to fall back on,
    // the session is untitled, while its cached directory is kept.
    writeCache(home(), QStringLiteral("session-no-prompt"), QStringLiteral("/srv/app"),
               QStringLiteral("my app"));
    writeLog(home(), project, QStringLiteral("session-empty-cwd"), log, at(4));
    // A record with an empty directory is not used at all, so even its title is dropped.
    writeCache(home(), QStringLiteral("session-empty-cwd"), QString(), QStringLiteral("Ignored title"));
    writeLog(home(), QStringLiteral("other"), QStringLiteral("session-not-json"), log, at(0));
    // JSON that breaks off must not cost the session its place in the list; the directory falls
    // back to the folder name "other".
    writeCacheBytes(home(), QStringLiteral("session-not-json"), "{\"record\":");
    // Not listed: a subagent folder, a folder without a log, hidden entries, a plain file.
    writeLog(home(), project, QStringLiteral("task-sub"), {header(QStringLiteral("session-prompt"))}, at(9));
    // The session folder exists but holds no log, and a folder alone does not make a session.
    QDir().mkpath(home() + QStringLiteral("/.zorn/sessions/other/session-empty"));
    writeLog(home(), QStringLiteral(".hidden"), QStringLiteral("session-hidden"), log, at(9));
    writeLog(home(), project, QStringLiteral(".session-dot"), log, at(9));
    // A plain file where project folders are expected must be passed over without ending the scan.
    QFile stray(home() + QStringLiteral("/.zorn/sessions/stray-file"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));

    const auto sessions = reader().sessions(50);
    EXPECT_EQ(ids(sessions), (QStringList{"session-own-title", "session-empty-cwd", "session-prompt",
                                          "session-no-prompt", "session-nocache", "session-not-json"}));
    // Finds one snapshot by id. The id has to be in the list, because the search result is
    // dereferenced directly.
    const auto byId = [&](const char *id) {
        return *std::find_if(sessions.begin(), sessions.end(), [&](const auto &s) { return s.id == id; });
    };
    EXPECT_EQ(byId("session-own-title").title, QStringLiteral("  Fix the build "));
    EXPECT_EQ(byId("session-own-title").projectDirectory, QStringLiteral("/home/ana/my app"));
    EXPECT_EQ(byId("session-prompt").title, QString(80, u'x'));
    EXPECT_EQ(byId("session-no-prompt").title, QStringLiteral("Untitled session"));
    EXPECT_EQ(byId("session-no-prompt").projectDirectory, QStringLiteral("/srv/app"));
    EXPECT_EQ(byId("session-nocache").title, QStringLiteral("Untitled session"));
    EXPECT_EQ(byId("session-nocache").projectDirectory, QStringLiteral("home-ana-my app"));
    EXPECT_EQ(byId("session-empty-cwd").title, QStringLiteral("Untitled session"));
    EXPECT_EQ(byId("session-not-json").projectDirectory, QStringLiteral("other"));
    for (const auto &s : sessions) {
        EXPECT_FALSE(s.isSubagent);
        EXPECT_EQ(s.parentSessionID, std::nullopt);
    }
    EXPECT_EQ(byId("session-own-title").updatedAt, at(5));

    // The limit applies after sorting. The first log written, session-nocache, is among the older
    // ones, so cutting in the order of writing would give other ids.
    EXPECT_EQ(ids(reader().sessions(2)), (QStringList{"session-own-title", "session-empty-cwd"}));
    EXPECT_TRUE(reader().sessions(0).isEmpty());
}

// Fixes the order for ties, so that a list does not change between two reads of the same folder.
TEST_F(ZornSessionReaderTest, EqualDatesKeepTheOrderFoundAndAMissingFolderGivesNothing) {
    // Nothing has been written yet, so there is no sessions folder; the three queries answer with
    // empty lists.
    EXPECT_TRUE(reader().sessions(10).isEmpty());
    EXPECT_TRUE(reader().subagents(QStringLiteral("session-a"), 10).isEmpty());
    EXPECT_TRUE(reader().messages(QStringLiteral("session-a"), 10).isEmpty());

    // Both loops run backwards by name and give the same date. The expected order, a-project
    // before b-project and session-1 before session-2, therefore cannot come from the order of
    // writing or from the dates.
    for (const char *project : {"b-project", "a-project"}) {
        for (const char *session : {"session-2", "session-1"}) {
            writeLog(home(), QString::fromLatin1(project), QString::fromLatin1(session) + u'-' + project,
                     {header()}, at(0));
        }
    }
    EXPECT_EQ(ids(reader().sessions(10)), (QStringList{"session-1-a-project", "session-2-a-project",
                                                       "session-1-b-project", "session-2-b-project"}));
}

// The parent is taken from the header inside the log. Names and folders do not tie a task to its
// session, so the header must be found, readable and equal to the whole parent id.
TEST_F(ZornSessionReaderTest, SubagentsAreThoseWhoseHeaderNamesTheParent) {
    const QString project = QStringLiteral("--home-ana-app--");
    writeLog(home(), project, QStringLiteral("session-parent"), {header()}, at(0));
    writeLog(home(), project, QStringLiteral("task-old"), {header(QStringLiteral("session-parent"))}, at(1));
    // This task lies in another project folder and has a blank line before its header; neither
    // keeps it from being found.
    writeLog(home(), QStringLiteral("elsewhere"), QStringLiteral("task-new"),
             {"", header(QStringLiteral("session-parent"))}, at(2));
    writeCache(home(), QStringLiteral("task-new"), QStringLiteral("/work/x"),
               QStringLiteral("Run the tests"));
    // The logs that must be refused are dated at(3), later than the real subagents, so a wrong
    // match would come first in the list.
    writeLog(home(), project, QStringLiteral("task-other"), {header(QStringLiteral("session-other"))}, at(3));
    // "session-par" is the beginning of "session-parent", so a comparison by prefix would accept
    // it.
    writeLog(home(), project, QStringLiteral("task-prefix"), {header(QStringLiteral("session-par"))}, at(3));
    // The first line that is not blank has to be the header. A valid header further down is not
    // searched for.
    writeLog(home(), project, QStringLiteral("task-no-header"),
             {"not json", header(QStringLiteral("session-parent"))}, at(3));
    // The header is right but the bytes are not compressed, and the reader does not fall back to
    // plain text.
    writeRawLog(home(), project, QStringLiteral("task-not-zstd"), header(QStringLiteral("session-parent")),
                at(3));
    // A header longer than the header cap cannot be read whole.
    QByteArray longHeader = header(QStringLiteral("session-parent"));
    // Position 1 is just after the opening brace, so the padding comes before the parent's id and
    // pushes it past the limit.
    longHeader.insert(1, "\"pad\":\"" + QByteArray(ZornSessionReader::headerByteLimit, 'p') + "\",");
    writeLog(home(), project, QStringLiteral("task-long-header"), {longHeader}, at(3));
    // The same header just under the cap is read.
    QByteArray fitting = header(QStringLiteral("session-parent"));
    // The name, quotes and comma around the padding take 9 bytes. With 20 subtracted, the line
    // ends up 11 bytes below headerByteLimit, which leaves room for its line break.
    fitting.insert(1, "\"pad\":\"" +
                          QByteArray(ZornSessionReader::headerByteLimit - fitting.size() - 20, 'p') + "\",");
    writeLog(home(), project, QStringLiteral("task-fitting"), {fitting}, at(0));

    const auto subagents = reader().subagents(QStringLiteral("session-parent"), 10);
    EXPECT_EQ(ids(subagents), (QStringList{"task-new", "task-old", "task-fitting"}));
    ASSERT_EQ(subagents.size(), 3);
    // Compares the whole snapshot, so the subagent flag and the parent id are checked along with
    // the cached title and directory.
    EXPECT_EQ(subagents[0], (ZornSessionSnapshot{"task-new", "Run the tests", "/work/x", at(2), true,
                                                 QStringLiteral("session-parent")}));
    // A subagent without a cached title is called "Subagent", where a session would be "Untitled
    // session".
    EXPECT_EQ(subagents[1].title, QStringLiteral("Subagent"));
    EXPECT_EQ(subagents[1].projectDirectory, QStringLiteral("home-ana-app"));
    EXPECT_EQ(ids(reader().subagents(QStringLiteral("session-parent"), 1)), QStringList{"task-new"});
    EXPECT_TRUE(reader().subagents(QStringLiteral("session-parent"), 0).isEmpty());
    // Seen from the other side, no task log is listed as a session, not even those whose header
    // could not be read.
    EXPECT_EQ(ids(reader().sessions(10)), QStringList{"session-parent"});
}

// Four of these lines become messages. The rest must vanish without using up a number, and one bad
// line must not stop the lines after it from being read.
TEST_F(ZornSessionReaderTest, MessagesSkipMalformedAndSyntheticLinesWithoutGapsInIds) {
    const QString longText = QString(25'000, u'y');
    // Dropped here are broken JSON, content of the wrong shape, other record types, and user text
    // that carries a system reminder or the checkpoint sentence. The last line breaks off in the
    // middle of a string, as in a log still being written.
    writeLog(
        home(), QStringLiteral("p"), QStringLiteral("session-a"),
        {
            header(),
            userMessage({textBlock(QStringLiteral("  Hello  ")), textBlock(QStringLiteral("there\n"))},
                        1'700'000'000'000.0),
            "this is not json",
            "[1,2,3]",
            R"({"type":"user/message","data":{"content":"flat text"}})",
            R"({"type":"user/message","data":{"content":["not an object"]}})",
            R"({"type":"assistant/message","data":{"content":[]}})",
            R"({"type":7,"data":{"content":[{"type":"text","text":"typeless"}]}})",
            R"({"type":"tool/result","data":{"content":[{"type":"text","text":"tool"}]}})",
            userMessage({textBlock(QStringLiteral("<system-reminder>be brief</system-reminder>"))}),
            userMessage({textBlock(QStringLiteral("done. This is an automatically generated checkpoint"))}),
            userMessage({QJsonObject{{"type", "thinking"}, {"text", "any block's text counts"}}}, "soon"),
            assistantMessage({textBlock(QStringLiteral("  first \n")),
                              QJsonObject{{"type", "thinking"}, {"text", "hidden"}},
                              textBlock(QStringLiteral("   ")), textBlock(QStringLiteral("second"))},
                             1'700'000'000'500.0),
            assistantMessage({textBlock(longText)}),
            "",
            R"({"type":"assistant/message","time":1,"data":{"message":{"content":[{"type":"text","text":"cut)",
        });

    const auto messages = reader().messages(QStringLiteral("session-a"), 100);
    ASSERT_EQ(messages.size(), 4);
    // User blocks are joined by a line break first and trimmed as one text afterwards, so the two
    // spaces after "Hello" remain. The time is in milliseconds: 1,700,000,000,000 is 22:13:20 UTC
    // on 14 November 2023.
    EXPECT_EQ(messages[0], (RemoteConversationMessage{
                               "u-0", "user", "Hello  \nthere",
                               QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC), std::nullopt}));
    // For a user message the text of a "thinking" block counts too. Its time, "soon", is not a
    // number, so the message has no timestamp but is kept.
    EXPECT_EQ(messages[1], (RemoteConversationMessage{"u-1", "user", "any block's text counts", std::nullopt,
                                                      std::nullopt}));
    // User and assistant messages share one count, so after u-0 and u-1 comes a-2.
    EXPECT_EQ(messages[2].id, QStringLiteral("a-2"));
    // Assistant blocks are trimmed one by one and blank ones dropped before joining, unlike user
    // blocks. The "thinking" block is left out here.
    EXPECT_EQ(messages[2].text, QStringLiteral("first\nsecond"));
    EXPECT_EQ(messages[2].timestamp, QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC));
    EXPECT_EQ(messages[3].id, QStringLiteral("a-3"));
    // Text is cut at 20,000 characters; the other 5,000 are gone from the result.
    EXPECT_EQ(messages[3].text, longText.left(20'000));

    // A limit keeps the end of the conversation, and the ids stay those of the full reading: a-2
    // and a-3, not 0 and 1.
    const auto lastTwo = reader().messages(QStringLiteral("session-a"), 2);
    ASSERT_EQ(lastTwo.size(), 2);
    EXPECT_EQ(lastTwo[0].id, QStringLiteral("a-2"));
    EXPECT_TRUE(reader().messages(QStringLiteral("session-a"), 0).isEmpty());
}

// An id is looked up as the name of a folder, so a task id works like a session id, while an id
// that forms a path must find nothing.
TEST_F(ZornSessionReaderTest, MessagesFindSubagentLogsButNoPathOutsideTheSessionsFolder) {
    writeLog(home(), QStringLiteral("p"), QStringLiteral("task-1"),
             {header(QStringLiteral("session-a")), userMessage({textBlock(QStringLiteral("hi"))})});
    EXPECT_EQ(reader().messages(QStringLiteral("task-1"), 10).size(), 1);
    // "p/task-1" would name the same log through a path; "." and ".." name folders above it.
    writeLog(home(), QStringLiteral("p"), QStringLiteral("p"),
             {userMessage({textBlock(QStringLiteral("x"))})});
    // "p/task-1" and "../p/task-1" would both lead to the log just read if they were joined to a
    // path. "missing" is a well-formed name without a log and gives the same empty list.
    for (const char *id : {"p/task-1", "", ".", "..", "../p/task-1", "missing"}) {
        EXPECT_TRUE(reader().messages(QString::fromLatin1(id), 10).isEmpty()) << id;
    }
}

// An image id goes into a file path, so it must have the exact form of a digest before the store
// is opened. Refused images leave nothing behind, and a message with no text and no image is
// dropped.
TEST_F(ZornSessionReaderTest, ImagesComeFromTheStoreAndOnlyByAStrictDigest) {
    // The length of 8 is given for the PNG signature; the 300 bytes after it are filler, since the
    // reader passes on the bytes without needing a real picture.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\x01');
    const QString pngId = writeAttachment(home(), png);
    // Exactly at the limit is still accepted, one byte more is not.
    const QString atLimit = writeAttachment(home(), QByteArray(ZornSessionReader::imageByteLimit, 'a'));
    const QString overLimit = writeAttachment(home(), QByteArray(ZornSessionReader::imageByteLimit + 1, 'b'));
    // The form is right but no such file exists, which separates a missing image from a malformed
    // id.
    const QString missing = QStringLiteral("sha256:") + QString(64, u'0');
    // A file the spelled-out path of a crafted id would reach, outside the store.
    const QString secretPath = home() + QStringLiteral("/.zorn/.ssh/id_ed25519");
    QDir().mkpath(QFileInfo(secretPath).path());
    QFile secret(secretPath);
    // The file has to exist, or an empty answer for the crafted id would prove nothing.
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET KEY");
    // Closing writes the buffered bytes to disk before the reader runs.
    secret.close();
    // The same bytes stored under an upper-case spelling of a real digest.
    const QString upper = QStringLiteral("sha256:") + pngId.mid(7).toUpper();
    // The store sorts files into folders named by the first two digest characters. mid(7) skips
    // "sha256:", which is 7 characters long.
    QDir().mkpath(home() + QStringLiteral("/.zorn/attachments/v1/objects/") + upper.mid(7, 2));
    ASSERT_TRUE(QFile::copy(
        home() + QStringLiteral("/.zorn/attachments/v1/objects/") + pngId.mid(7, 2) + u'/' + pngId.mid(7),
        home() + QStringLiteral("/.zorn/attachments/v1/objects/") + upper.mid(7, 2) + u'/' + upper.mid(7)));

    // The first and last messages survive. In the last, the block whose attachment is the bare id
    // gives no image, although that id is in the store.
    writeLog(
        home(), QStringLiteral("p"), QStringLiteral("session-img"),
        {
            header(),
            userMessage({imageBlock(pngId, QStringLiteral("image/png"))}),
            userMessage({imageBlock(QStringLiteral("sha256:../../.ssh/id_ed25519"))}),
            userMessage({imageBlock(QStringLiteral("sha256:ab"))}),
            userMessage({imageBlock(upper)}),
            userMessage({imageBlock(QStringLiteral("sha256:sha256:") + pngId.mid(7))}),
            userMessage({imageBlock(missing), imageBlock(overLimit)}),
            assistantMessage({textBlock(QStringLiteral("both")), imageBlock(atLimit), imageBlock(overLimit),
                              QJsonObject{{"type", "image"}, {"attachment", pngId}}}),
        });

    const auto messages = reader().messages(QStringLiteral("session-img"), 10);
    ASSERT_EQ(messages.size(), 2);
    // An image is enough to keep a message with empty text. The image's id is the digest without
    // its "sha256:" prefix.
    EXPECT_EQ(messages[0],
              (RemoteConversationMessage{"u-0", "user", "", std::nullopt,
                                         QList<RemoteMessageImage>{{pngId.mid(7), "image/png",
                                                                    QString::fromLatin1(png.toBase64())}}}));
    EXPECT_EQ(messages[1].id, QStringLiteral("a-1"));
    EXPECT_EQ(messages[1].text, QStringLiteral("both"));
    ASSERT_TRUE(messages[1].images.has_value());
    ASSERT_EQ(messages[1].images->size(), 1);
    EXPECT_EQ(messages[1].images->at(0).id, atLimit.mid(7));
    EXPECT_EQ(messages[1].images->at(0).mediaType, QStringLiteral("image/jpeg"));
    // Base64 writes 4 characters for 3 bytes, so 16,000,000 characters stand for 12,000,000 bytes.
    EXPECT_EQ(messages[1].images->at(0).base64.size(), 16'000'000);
}

// Compares a damaged log with the reading of the same log undamaged, so the expected messages need
// not be written out.
TEST_F(ZornSessionReaderTest, ATruncatedOrDamagedLogGivesWhatWasReadable) {
    QList<QByteArray> lines{header()};
    for (int i = 0; i < 2000; ++i) {
        lines.append(userMessage({textBlock(QStringLiteral("message %1 ").arg(i) + QString(40, u'z'))}));
        // Skipped records after messages 0, 3, 6 and so on would shift the numbers if lines were
        // counted in place of messages.
        if (i % 3 == 0) {
            lines.append(R"({"type":"tool/result","data":{"output":"skipped"}})");
        }
    }
    const QString path = writeLog(home(), QStringLiteral("p"), QStringLiteral("session-cut"), lines);
    const auto whole = reader().messages(QStringLiteral("session-cut"), 5000);
    ASSERT_EQ(whole.size(), 2000);
    // Numbers run on without gaps however the log is split up for reading.
    for (int i = 0; i < 2000; i += 499) {
        EXPECT_EQ(whole[i].id, QStringLiteral("u-%1").arg(i));
    }
    EXPECT_EQ(whole.last().id, QStringLiteral("u-1999"));
    const auto lastThree = reader().messages(QStringLiteral("session-cut"), 3);
    // The last three are u-1997 to u-1999, equal in every field to the end of the full reading.
    EXPECT_EQ(lastThree, whole.mid(1997));

    QFile file(path);
    // ReadWrite keeps the contents; opening with WriteOnly would empty the file before it could be
    // halved.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    const auto cut = reader().messages(QStringLiteral("session-cut"), 5000);
    // How many messages half the compressed bytes hold depends on the compression, so just the
    // bounds are fixed. The comparison below then requires an unbroken beginning with no half-read
    // message at its end.
    EXPECT_GT(cut.size(), 0);
    EXPECT_LT(cut.size(), 2000);
    EXPECT_EQ(cut, whole.mid(0, cut.size()));

    writeRawLog(home(), QStringLiteral("p"), QStringLiteral("session-plain"), lines.join('\n'));
    EXPECT_TRUE(reader().messages(QStringLiteral("session-plain"), 10).isEmpty());
}

// Reading a few messages from the end must give the same numbers as reading from the start.
TEST_F(ZornSessionReaderTest, TheLastMessagesOfALogOfManyShortLinesKeepTheirPlaceAndNumbers) {
    // Few messages far apart among short and blank lines, so that the last ones lie
    // in many parts of the log and numbering has to count the parts before them.
    const QByteArray filler = QByteArray("x\n\n").repeated(2500);
    QByteArray bytes = header() + '\n';
    for (int i = 0; i < 300; ++i) {
        bytes += userMessage({textBlock(QStringLiteral("message %1").arg(i))}) + '\n' + filler;
    }
    writeRawLog(home(), QStringLiteral("p"), QStringLiteral("session-sparse"), compress(bytes));
    // The limits run from a single message to more than exist, with 299 and 300 on either side of
    // the point where the first message comes in.
    for (const int limit : {1, 7, 120, 299, 300, 1000}) {
        SCOPED_TRACE(limit);
        const auto messages = reader().messages(QStringLiteral("session-sparse"), limit);
        const int count = std::min(limit, 300);
        ASSERT_EQ(messages.size(), count);
        for (int k = 0; k < count; ++k) {
            // With a limit of 7, count is 7 and the numbers run from 293 to 299.
            const int number = 300 - count + k;
            EXPECT_EQ(messages[k].id, QStringLiteral("u-%1").arg(number));
            EXPECT_EQ(messages[k].text, QStringLiteral("message %1").arg(number));
        }
    }
}

// The cap counts decompressed bytes over the whole file, not per frame, and reaching it returns
// what was read so far.
TEST_F(ZornSessionReaderTest, DecompressionStopsAtTheCapAndReadsConcatenatedFrames) {
    QByteArray first;
    // The numbers with their spaces come to 288,890 bytes, so a cap of 1000 ends well inside the
    // first frame.
    for (int i = 0; i < 50'000; ++i) {
        first += QByteArray::number(i) + ' ';
    }
    const QByteArray second("and a second frame\n");
    const QString path = writeRawLog(home(), QStringLiteral("p"), QStringLiteral("session-frames"),
                                     compress(first) + compress(second));
    EXPECT_EQ(ZstdLog::decompress(path, 1 << 30), first + second);
    EXPECT_EQ(ZstdLog::decompress(path, 1000), first.left(1000));
    // Three bytes past the first frame is "and", so the cap also holds in the middle of the
    // second.
    EXPECT_EQ(ZstdLog::decompress(path, first.size() + 3), first + "and");
    EXPECT_TRUE(ZstdLog::decompress(path, 0).isEmpty());
    EXPECT_TRUE(ZstdLog::decompress(home() + QStringLiteral("/nothing.zstd"), 100).isEmpty());
}

// JSON allows the same type to be spelled with escapes, so a search of the raw bytes for
// "user/message" would miss these records.
TEST_F(ZornSessionReaderTest, EscapedRecordTypesAreReadAndFarOffTimesAreNone) {
    writeLog(
        home(), QStringLiteral("p"), QStringLiteral("session-esc"),
        {
            header(),
            R"({"type":"tool/result","data":{"output":"a long tool output without the word"}})",
            R"({"type":"\u0075ser/\u006d\u0065ssage","data":{"content":[{"type":"text","text":"escaped"}]}})",
            R"({"type":"assistant\/message","data":{"message":{"content":[{"type":"text","text":"slash"}]}}})",
        });
    const auto messages = reader().messages(QStringLiteral("session-esc"), 10);
    ASSERT_EQ(messages.size(), 2);
    // A "time" no date can hold is no time at all.
    writeLog(home(), QStringLiteral("p"), QStringLiteral("session-far"),
             {userMessage({textBlock(QStringLiteral("far"))}, 1e300),
              userMessage({textBlock(QStringLiteral("neg"))}, -1e300)});
    const auto far = reader().messages(QStringLiteral("session-far"), 10);
    ASSERT_EQ(far.size(), 2);
    EXPECT_EQ(far[0].timestamp, std::nullopt);
    EXPECT_EQ(far[1].timestamp, std::nullopt);
    EXPECT_EQ(messages[0].text, QStringLiteral("escaped"));
    EXPECT_EQ(messages[0].role, QStringLiteral("user"));
    EXPECT_EQ(messages[1].id, QStringLiteral("a-1"));
}

// Holds the reader to QJsonDocument's reading of unusual but acceptable lines, whichever way it
// parses them.
TEST_F(ZornSessionReaderTest, TrickyLinesReadAsQJsonDocumentReadsThem) {
    const QByteArray repeated =
        R"({"type":"user/message","data":{"content":[{"type":"text","text":"first"}]},"data":{"content":[{"type":"text","text":"second"}]}})";
    // The spaces, the tab and the carriage return in the second message do no harm. The line with
    // text after its closing brace is dropped and takes no number, so the last line becomes u-3.
    writeLog(
        home(), QStringLiteral("p"), QStringLiteral("session-tricky"),
        {
            header(),
            R"({"type":"user/message","time":1700000000000.4,"data":{"content":[{"type":"text","text":"emoji \ud83d\ude00 and \"quotes\" \\ \/"}]}})",
            " { \"type\" : \"assistant/message\" ,\t\"data\" : { \"message\" : { \"content\" : [ { \"type\" "
            ": "
            "\"text\" , \"text\" : \" \xe4\xb8\xad\xe6\x96\x87 \" } ] } } } \r",
            repeated,
            R"({"type":"user/message","data":{"content":[{"type":"text","text":"x"}]}} trailing)",
            R"({"type":"user/message","data":{"content":[{"type":"text","text":"bad \x escape"}]}})",
        });
    const auto messages = reader().messages(QStringLiteral("session-tricky"), 10);
    // Whichever of the repeated members QJsonDocument keeps is the one read.
    const QString kept = QJsonDocument::fromJson(repeated)
                             .object()
                             .value(QStringLiteral("data"))
                             .toObject()
                             .value(QStringLiteral("content"))
                             .toArray()
                             .at(0)
                             .toObject()
                             .value(QStringLiteral("text"))
                             .toString();
    const QList<RemoteConversationMessage> expected = {
        {"u-0", "user", QStringLiteral("emoji \U0001F600 and \"quotes\" \\ /"),
         QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), std::nullopt},
        {"a-1", "assistant", QStringLiteral("\u4e2d\u6587"), std::nullopt, std::nullopt},
        {"u-2", "user", kept, std::nullopt, std::nullopt},
        // An unknown escape stands for the character itself.
        {"u-3", "user", QStringLiteral("bad x escape"), std::nullopt, std::nullopt},
    };
    EXPECT_EQ(messages, expected);
}
