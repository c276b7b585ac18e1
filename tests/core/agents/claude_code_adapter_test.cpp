/*
 * Checks that the claude adapter lists sessions, reads their messages and sends prompts through
 * the claude program. Reading works on .jsonl files, one JSON object a line, taken from fixtures
 * copied into a temporary home or written by the test; broken lines, files over the read limit and
 * unreadable folders are covered too. Sending runs a fake program that writes its arguments,
 * working folder and input next to itself, where FakeClaude picks them up. Tests that need a
 * particular limit or path call the static read functions, the rest go through the adapter's
 * tasks.
 */
#include "agents/claude_code_adapter.h"

#include "l10n/l10n.h"
#include "platform/uuid.h"
#include "support/leaky_standard_input.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fixtures = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/agents/claude");
// Serves as both the name of a fixture file without its ending and the session id expected for it.
const QString loginSession = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Makes missing parent folders and replaces an existing file. A failed ASSERT leaves only this
// helper, so the calling test goes on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void setModified(const QString &path, const QDateTime &when) {
    // Opened for reading and writing because WriteOnly alone would empty the file, and the time
    // can be set only on an open file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QDateTime at(int minute) {
    return QDateTime(QDate(2025, 3, 1), QTime(10, minute), Qt::UTC);
}

// The fixture projects copied into a temp HOME's ~/.claude/projects.
struct ClaudeHome {
    TempHome home;
    // Built from `home`, so it has to be declared after it: members are initialised in the order
    // they are declared.
    QString projects = home.filePath(QStringLiteral(".claude/projects"));

    ClaudeHome() {
        QDirIterator it(fixtures + QStringLiteral("/projects"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // Swaps the fixture prefix for the temporary one: what follows "/projects" in the
            // source, such as "/scratch/x.jsonl", is added to the target folder.
            const QString target =
                projects + source.mid(fixtures.size() + QStringLiteral("/projects").size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(source, target);
        }
    }
    QString path(const QString &relative) const { return projects + QLatin1Char('/') + relative; }
};

// The fake `claude` copied into a folder of its own, where it leaves its records.
struct FakeClaude {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("claude"));

    // Without a path the program goes into its own temporary folder and is handed to the adapter
    // by path. With one it is put where discovery is expected to look.
    explicit FakeClaude(const QString &at = {}) {
        if (!at.isEmpty()) {
            program = at;
            QDir().mkpath(QFileInfo(at).path());
        }
        QFile::copy(fixtures + QStringLiteral("/fake-claude.sh"), program);
        // Set outright, so that the copy can run whatever permissions the fixture came with.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString folder() const { return QFileInfo(program).path(); }
    // Leaves a file beside the program to steer its next run; the tests use the names output, exit
    // and hang.
    void answer(const QString &name, const QByteArray &bytes) const {
        writeFile(folder() + QLatin1Char('/') + name, bytes);
    }
    QByteArray record(const QString &name) const {
        QFile file(folder() + QLatin1Char('/') + name);
        // The marker keeps a record that was never written apart from an empty one, so an empty
        // result proves that the program ran and had nothing to record.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList arguments() const {
        QStringList result;
        // Each argument ends with a zero byte, so "-p", "hi" splits into "-p", "hi" and an empty
        // rest, which is dropped below. This keeps spaces and line breaks inside an argument
        // intact. If the program never ran, the marker is the one piece and is dropped, which
        // leaves an empty list.
        for (const QByteArray &argument : record(QStringLiteral("argv")).split('\0')) {
            result.append(QString::fromUtf8(argument));
        }
        result.removeLast(); // after the last terminator
        return result;
    }
};

using Sent = std::expected<void, AgentAdapterError>;

struct Expected {
    QString id;
    QString title;
    std::optional<QString> projectPath;
};

} // namespace

TEST(ClaudeCodeAdapter, ListsEverySessionNewestFirstWithItsTitleAndFolder) {
    ClaudeHome claude;
    // Not UTF-8: titled after the project folder where its name gives one.
    writeFile(claude.path(QStringLiteral("-home-ana-my-app/bad-utf8.jsonl")),
              "{\"type\":\"user\"\xff\xfe}\n");
    // "scratch" does not spell out a path as "-home-ana-my-app" does, so nothing is left to title
    // this session after and it gets the untitled text.
    writeFile(claude.path(QStringLiteral("scratch/bad-utf8-too.jsonl")), "\xc3\x28\n");
    const QString login =
        claude.path(QStringLiteral("-home-ana-my-app/") + loginSession + QStringLiteral(".jsonl"));
    // The copies were all made within moments of each other, so their times are set apart by hand
    // to make the order certain.
    setModified(login, at(50));
    setModified(claude.path(QStringLiteral("scratch/11112222-0000-4000-8000-000000000002.jsonl")), at(40));
    setModified(claude.path(QStringLiteral("-home-ana-my-app/bad-utf8.jsonl")), at(30));
    setModified(claude.path(QStringLiteral("-home-ana-my-app/5e6f7a8b-0000-4000-8000-000000000001.jsonl")),
                at(20));
    setModified(claude.path(QStringLiteral("scratch/33334444-0000-4000-8000-000000000003.jsonl")), at(10));
    setModified(claude.path(QStringLiteral("scratch/bad-utf8-too.jsonl")), at(5));

    ClaudeCodeAdapter adapter;
    // No folder was passed in, so the adapter found the projects folder through the temporary
    // home.
    EXPECT_EQ(adapter.root(), claude.projects);
    const auto sessions = runTask(adapter.listSessions(50));
    ASSERT_TRUE(sessions.has_value());
    // A project folder's name is turned into a path by reading each "-" as "/": "-home-ana-my-app"
    // gives /home/ana/my/app, and its last part "app" is the title. That reading cannot tell a
    // real "-" from a separator, so a folder recorded in the session goes first. The folder "/"
    // has no last part, so the session in it is titled by "#" and the first eight characters of
    // its file name.
    const Expected expected[] = {
        // The prompt after the "Caveat:" line, trimmed; the recorded folder keeps its "-".
        {loginSession, QStringLiteral("Fix the login bug"), QStringLiteral("/home/ana/my-app")},
        // No prompt: the recorded folder's name, and its path although the project folder names none.
        {QStringLiteral("11112222-0000-4000-8000-000000000002"), QStringLiteral("web"),
         QStringLiteral("/home/ana/web")},
        {QStringLiteral("bad-utf8"), QStringLiteral("app"), QStringLiteral("/home/ana/my/app")},
        // Only a system prompt and no folder: "#" and the start of the file name.
        {QStringLiteral("5e6f7a8b-0000-4000-8000-000000000001"), QStringLiteral("#5e6f7a8b"),
         QStringLiteral("/home/ana/my/app")},
        {QStringLiteral("33334444-0000-4000-8000-000000000003"), QStringLiteral("#33334444"),
         QStringLiteral("/")},
        {QStringLiteral("bad-utf8-too"), L10n::text(QStringLiteral("未命名会话")), std::nullopt},
    };
    ASSERT_EQ(sessions->size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const AgentSession &session = sessions->at(static_cast<qsizetype>(i));
        EXPECT_EQ(session.id, expected[i].id) << i;
        EXPECT_EQ(session.title, expected[i].title) << i;
        EXPECT_EQ(session.projectPath, expected[i].projectPath) << i;
        EXPECT_EQ(session.agentID, QStringLiteral("claude"));
        // The listing leaves the count unset, rather than giving zero, as it does not count
        // messages.
        EXPECT_EQ(session.messageCount, std::nullopt);
    }
    EXPECT_EQ(sessions->front().locator, login);
    EXPECT_EQ(sessions->front().updatedAt, at(50));

    // The limit applies after sorting, so two gives the two newest and not the first two met on
    // disk.
    const auto firstTwo = runTask(adapter.listSessions(2));
    ASSERT_TRUE(firstTwo.has_value());
    EXPECT_EQ(*firstTwo, sessions->mid(0, 2));
    // A limit of zero is an empty success, unlike the missing folder below, which is an error.
    EXPECT_EQ(runTask(adapter.listSessions(0)), QList<AgentSession>());

    ClaudeCodeAdapter nowhere(claude.home.filePath(QStringLiteral("missing")));
    EXPECT_EQ(runTask(nowhere.listSessions(5)), std::unexpected(AgentAdapterError::notFound()));
}

TEST(ClaudeCodeAdapter, AProjectsFolderThatCannotBeListedIsNotFound) {
    struct Case {
        const char *name;
        // A plain function pointer is enough as the lambdas capture nothing. They return void so
        // that ASSERT works in them, and take encoded bytes because mkfifo and symlink want C
        // strings.
        void (*make)(const QByteArray &path);
    };
    // The kind of the path has to be found out without reading it: opening a FIFO with no writer
    // would block, and /dev/zero never ends.
    const Case cases[] = {
        {"a file", [](const QByteArray &path) { writeFile(QFile::decodeName(path), "{}\n"); }},
        {"a FIFO", [](const QByteArray &path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const QByteArray &path) { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); }},
        {"a dangling link",
         [](const QByteArray &path) { ASSERT_EQ(::symlink("nowhere", path.constData()), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString projects = home.filePath(QStringLiteral("projects"));
        c.make(QFile::encodeName(projects));
        EXPECT_EQ(ClaudeCodeAdapter::readSessions(projects, 5),
                  std::unexpected(AgentAdapterError::notFound()));
    }
    // An empty folder is there: it simply holds no sessions.
    QTemporaryDir empty;
    // Compared with an empty list, not an error: finding no sessions is a valid answer.
    EXPECT_EQ(ClaudeCodeAdapter::readSessions(empty.path(), 5), QList<AgentSession>());
}

TEST(ClaudeCodeAdapter, CutsTitlesToSixtyCharactersAndLongFilesAtACharacterBoundary) {
    QTemporaryDir root;
    const auto prompt = [](const QString &text) {
        return QByteArray("{\"type\":\"user\",\"message\":{\"content\":\"") + text.toUtf8() + "\"}}\n";
    };
    const QString seventy(70, QLatin1Char('x'));
    const QString chinese(60, QChar(0x4F60));
    writeFile(root.filePath(QStringLiteral("p/long.jsonl")), prompt(seventy));
    writeFile(root.filePath(QStringLiteral("p/chinese.jsonl")), prompt(chinese));
    // Past 4 MiB, with the limit falling inside a three-byte character: the readable part still titles it.
    QByteArray big =
        "{\"type\":\"progress\",\"cwd\":\"/home/ana/big\"}\n{\"type\":\"user\",\"message\":{\"content\":\"";
    // The text starts at byte 79, and 4194304 - 79 = 4194225 divides by three, so the limit would
    // fall between two characters. One line feed in front moves the start to 80 and leaves a
    // remainder of 2, so the limit now cuts a character after its second byte. The empty first
    // line this adds must not disturb the reading.
    if ((4 * 1024 * 1024 - big.size()) % 3 == 0) {
        big.prepend('\n');
    }
    while (big.size() < 4 * 1024 * 1024 + 10) {
        big.append("\xe4\xbd\xa0");
    }
    big.append("\"}}\n");
    // Checks the finished bytes, so a change to the text above cannot quietly turn this into a cut
    // between characters.
    ASSERT_NE((4 * 1024 * 1024 - big.indexOf("\xe4\xbd\xa0")) % 3, 0);
    writeFile(root.filePath(QStringLiteral("p/big.jsonl")), big);

    const auto sessions = ClaudeCodeAdapter::readSessions(root.path(), 10);
    ASSERT_TRUE(sessions.has_value());
    // Looked up by id because the files were written almost together and their order by time is
    // not certain.
    std::map<QString, QString> titles;
    for (const auto &session : *sessions) {
        titles[session.id] = session.title;
    }
    EXPECT_EQ(titles[QStringLiteral("long")], seventy.left(60));
    EXPECT_EQ(titles[QStringLiteral("chinese")], chinese);
    // The prompt's line is cut off and so gives no title; the first line is whole, and the last
    // part of its folder /home/ana/big is used instead.
    EXPECT_EQ(titles[QStringLiteral("big")], QStringLiteral("big"));
}

TEST(ClaudeCodeAdapter, ReadsTheConversationLinesOfASession) {
    ClaudeHome claude;
    ClaudeCodeAdapter adapter;
    // No session id or project path is set: the locator is enough to read messages.
    AgentSession session;
    session.agentID = QStringLiteral("claude");
    session.locator =
        claude.path(QStringLiteral("-home-ana-my-app/") + loginSession + QStringLiteral(".jsonl"));

    const auto messages = runTask(adapter.messages(session, 80));
    ASSERT_TRUE(messages.has_value());
    ASSERT_EQ(messages->size(), 4);
    // The text keeps its leading spaces and line feed. Only the title of the same prompt, checked
    // in the listing test, is trimmed.
    EXPECT_EQ(messages->at(0), (AgentMessage{QStringLiteral("u-1"), AgentMessage::Role::user,
                                             QStringLiteral("  Fix the login bug\n"),
                                             QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC)}));
    EXPECT_EQ(messages->at(1), (AgentMessage{QStringLiteral("a-1"), AgentMessage::Role::assistant,
                                             QStringLiteral("Looking at it.\nFound it."),
                                             QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC)}));
    EXPECT_EQ(messages->at(2), (AgentMessage{QStringLiteral("u-plain"), AgentMessage::Role::user,
                                             QStringLiteral("And the logout one"), std::nullopt}));
    EXPECT_EQ(messages->at(3).text, QStringLiteral("No id, bare date."));
    // A date without a time of day counts as no timestamp; the message itself is kept.
    EXPECT_EQ(messages->at(3).timestamp, std::nullopt);
    EXPECT_TRUE(Uuid::parse(messages->at(3).id).has_value());

    // A limit of one gives the last message, so the limit counts from the end of the conversation.
    const auto again = runTask(adapter.messages(session, 1));
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 1);
    EXPECT_EQ(again->at(0).text, QStringLiteral("No id, bare date."));
    EXPECT_NE(again->at(0).id, messages->at(3).id); // a new id on every read
    EXPECT_EQ(runTask(adapter.messages(session, 0)), QList<AgentMessage>());

    // The empty array stands for no file at all: the old file is removed and none is written.
    // Bytes that are not UTF-8 and a missing file end in the same error.
    for (const QByteArray &bytes : {QByteArray("\xff\xfe\n"), QByteArray()}) {
        const QString path = claude.home.filePath(QStringLiteral("broken.jsonl"));
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            writeFile(path, bytes);
        }
        session.locator = path;
        EXPECT_EQ(runTask(adapter.messages(session, 80)), std::unexpected(AgentAdapterError::notFound()));
    }
}

// Only the last messages are shown, so a session file over the read limit is read from its
// end: from the first whole line, a line the limit cuts into being left out.
TEST(ClaudeCodeAdapter, ReadsTheLastWholeLinesOfASessionFileOverTheLimit) {
    const auto line = [](const char *id) {
        return R"({"type":"assistant","uuid":")" + QByteArray(id) +
               R"(","message":{"role":"assistant","content":[{"type":"text","text":"message )" + id +
               R"("}]}})" + "\n";
    };
    const QByteArray lead = line("lead");
    const QByteArray file = lead + line("first") + line("second") + line("third");
    // The limits below are worked out from this size, so they keep hitting the same spots if the
    // line's text changes.
    const qint64 leadSize = lead.size();
    struct Case {
        const char *name;
        qint64 limit;
        QStringList ids;
    };
    // The limit is how many bytes are read back from the end, so size - leadSize starts exactly at
    // "first". Keeping that line depends on knowing that the byte before it is a line feed. One
    // byte more starts on that line feed, and one byte less starts inside "first", which is then
    // dropped. With a limit of 3 no line fits, and the reader goes through the whole file line by
    // line instead of giving nothing.
    const Case cases[] = {
        {"a file at the limit is read whole", file.size(), {"lead", "first", "second", "third"}},
        {"one byte over: the cut line is left out", file.size() - 1, {"first", "second", "third"}},
        {"the limit on a line feed: the next line is whole",
         file.size() - leadSize + 1,
         {"first", "second", "third"}},
        {"the limit at a line's start: that line is whole",
         file.size() - leadSize,
         {"first", "second", "third"}},
        {"the limit a byte into a line: it is left out", file.size() - leadSize - 1, {"second", "third"}},
        {"a limit shorter than every line: each is read past for its texts",
         3,
         {"lead", "first", "second", "third"}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.jsonl"));
    writeFile(path, file);
    for (const Case &c : cases) {
        const auto messages = ClaudeCodeAdapter::readMessages(path, 80, c.limit);
        ASSERT_TRUE(messages.has_value()) << c.name;
        QStringList ids;
        for (const AgentMessage &message : *messages) {
            ids.append(message.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// A line longer than the whole read limit (a pasted log of hundreds of megabytes) is read
// past with the start of its text kept, and the lines around it are read as ever.
TEST(ClaudeCodeAdapter, ReadsPastALineLongerThanTheLimitKeepingTheStartOfItsText) {
    // `end` closes the content array and then the message. Passing "}]" closes them the wrong way
    // round, which makes the line invalid JSON only after its long text. The id and time come
    // last, so reading must go on past the text to find them.
    const auto line = [](const char *id, const QByteArray &text, const QByteArray &end = "]}") {
        // As Claude Code writes them: the id and the time after the message.
        return R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":")" +
               text + R"("})" + end + R"(,"uuid":")" + id + R"(","timestamp":"2025-01-02T03:04:05Z"})" + "\n";
    };
    // Eleven characters, twelve bytes in UTF-8, repeated 20000 times: 220000 characters and 240000
    // bytes. The two-byte character makes it possible for a careless cut to split one.
    const QString log = QStringLiteral("step \u00e9 ok; ").repeated(20000);
    const QByteArray longLine = line("long", log.toUtf8());
    const QByteArray brokenLine = line("broken", log.toUtf8(), "}]");
    const QByteArray prompt = line("prompt", "Paste the log"), reply = line("reply", "Here it is");
    const QByteArray after = line("after", "Done");
    constexpr qint64 limit = 1024;
    ASSERT_GT(longLine.size(), 100 * limit);
    struct Case {
        const char *name;
        QByteArray file;
        QStringList ids;
    };
    // The broken line shows that a text already collected is thrown away when the rest of its line
    // turns out invalid. The two long lines in a row show that reading picks up again exactly at
    // the next line.
    const Case cases[] = {
        {"the last line", prompt + reply + longLine, {"prompt", "reply", "long"}},
        {"a line between others", prompt + longLine + after, {"prompt", "long", "after"}},
        {"two in a row", longLine + longLine + after, {"long", "long", "after"}},
        {"a broken one is left out", prompt + brokenLine + after, {"prompt", "after"}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("long.jsonl"));
        QFile::remove(path);
        writeFile(path, c.file);
        const auto messages = ClaudeCodeAdapter::readMessages(path, 80, limit);
        ASSERT_TRUE(messages.has_value()) << c.name;
        QStringList ids;
        for (const AgentMessage &message : *messages) {
            ids.append(message.id);
            EXPECT_EQ(message.timestamp, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC)) << c.name;
            if (message.id == QLatin1String("long")) {
                // More than a bubble shows of a message, and as written.
                EXPECT_GE(message.text.size(), 20000) << c.name;
                EXPECT_LT(message.text.size(), log.size()) << c.name;
                EXPECT_TRUE(log.startsWith(message.text)) << c.name;
            }
        }
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(ClaudeCodeAdapter, ShowsTypedPromptsAndRepliesOfASessionTheCliWrote) {
    // Lines as the claude program writes them: typed prompts as plain text, replies as
    // blocks, tool results, command lines and meta lines Claude Code adds on its own.
    const QString path = fixtures + QStringLiteral("/cli-session.jsonl");
    const auto messages = ClaudeCodeAdapter::readMessages(path, 80);
    ASSERT_TRUE(messages.has_value());
    using Role = AgentMessage::Role;
    const auto at = [](int minute, int second, int millisecond = 0) {
        return QDateTime(QDate(2026, 12, 1), QTime(10, minute, second, millisecond), Qt::UTC);
    };
    const QList<AgentMessage> expected = {
        {QStringLiteral("2e9c7d3f-4a5b-4c7d-9e8f-9a0b1c2d3e4f"), Role::user,
         QStringLiteral("Fix the failing test"), at(0, 0)},
        {QStringLiteral("3fad8e4a-5b6c-4d8e-8f9a-0b1c2d3e4f5a"), Role::assistant,
         QStringLiteral("I'll look at the test first."), at(0, 3, 120)},
        {QStringLiteral("5bcf0a6c-7d8e-4f0a-8b1c-2d3e4f5a6b7c"), Role::assistant,
         QStringLiteral("The test expected 3 but got 4; fixed."), at(0, 9, 500)},
        {QStringLiteral("8ef23d9f-0a1b-4c3d-9e4f-5a6b7c8d9e0f"), Role::user,
         QStringLiteral("Now run the whole suite"), at(5, 0)},
        {QStringLiteral("9f034eaf-1b2c-4d4e-8f5a-6b7c8d9e0f1a"), Role::assistant,
         QStringLiteral("All 42 tests pass."), at(5, 30)},
    };
    // Whole messages are compared in order, so a tool result or command line that slipped through
    // would fail here as an extra entry.
    EXPECT_EQ(*messages, expected);
    // mid(3) leaves the last two of the five expected messages.
    EXPECT_EQ(ClaudeCodeAdapter::readMessages(path, 2), expected.mid(3));
    // The heading comes from the same file, and its title is the first typed prompt, not a line
    // the program added by itself.
    const auto heading = ClaudeCodeAdapter::heading(path);
    ASSERT_TRUE(heading.has_value());
    EXPECT_EQ(heading->title, QStringLiteral("Fix the failing test"));
}

TEST(ClaudeCodeAdapter, SendsBySessionIdInTheSessionsFolderWithNoInput) {
    QTemporaryDir project;
    FakeClaude fake;
    // The projects folder is left empty because sending goes by session id and does not read the
    // listing.
    ClaudeCodeAdapter adapter(QString(), fake.program);
    AgentSession session;
    session.id = loginSession;
    session.agentID = QStringLiteral("claude");
    session.locator = project.filePath(loginSession + QStringLiteral(".jsonl"));
    session.projectPath = project.path();

    {
        LeakyStandardInput input("leaked\n");
        // The prompt looks like an option and holds shell characters. It has to arrive as one
        // unchanged argument, which calls for starting the program without a shell and putting
        // "--" before the prompt.
        EXPECT_EQ(runTask(adapter.send(QStringLiteral("--help me; rm -rf /"), session)), Sent());
    }
    EXPECT_EQ(fake.arguments(), (QStringList{QStringLiteral("-p"), QStringLiteral("--resume"), loginSession,
                                             QStringLiteral("--"), QStringLiteral("--help me; rm -rf /")}));
    // The program reports its folder with links resolved, so the temporary path is resolved as
    // well before comparing; trimming takes off the line feed.
    EXPECT_EQ(fake.record(QStringLiteral("cwd")).trimmed(),
              QFileInfo(project.path()).canonicalFilePath().toUtf8());
    // Empty and not "<missing>", so the program did run and found nothing to read, although text
    // was waiting on the test's own input.
    EXPECT_EQ(fake.record(QStringLiteral("stdin")), QByteArray());
}

TEST(ClaudeCodeAdapter, ReportsAFailedOrHungSend) {
    struct Case {
        const char *name;
        QByteArray output;
        QByteArray exit;
        bool hang;
        AgentAdapterError expected;
    };
    // 500 characters, the first 250 of them three bytes long. The expected 200 are 600 bytes, so a
    // cut by bytes would give a shorter text.
    const QString fiveHundred = QString(250, QChar(0x4F60)) + QString(250, QLatin1Char('a'));
    // When the deadline passes, its own message is reported; the partial output and the exit code
    // 0 set for that case play no part.
    const Case cases[] = {
        {"silent failure", {}, "1", false, AgentAdapterError::malformed(QStringLiteral("Claude 执行失败"))},
        {"first 200 characters of the output", fiveHundred.toUtf8(), "2", false,
         AgentAdapterError::malformed(fiveHundred.left(200))},
        {"still running at the deadline", "partial", "0", true,
         AgentAdapterError::malformed(QStringLiteral("Claude 没有在 10 分钟内结束"))},
    };
    for (const Case &c : cases) {
        FakeClaude fake;
        fake.answer(QStringLiteral("output"), c.output);
        fake.answer(QStringLiteral("exit"), c.exit);
        // Written only for the hung case, so the other runs have no such file beside the program.
        if (c.hang) {
            fake.answer(QStringLiteral("hang"), "1");
        }
        // Only the hung run may meet the deadline; the others have ample time on a busy machine.
        ClaudeCodeAdapter adapter(QString(), fake.program, c.hang ? 0.5 : 60.0);
        AgentSession session;
        session.id = QStringLiteral("s");
        EXPECT_EQ(runTask(adapter.send(QStringLiteral("hi"), session)), std::unexpected(c.expected))
            << c.name;
    }
}

TEST(ClaudeCodeAdapter, TakesTheProgramFromDiscovery) {
    TempHome home;
    AgentSession session;
    session.id = QStringLiteral("s");
    // Given neither a folder nor a program, so the program has to be looked up.
    ClaudeCodeAdapter adapter;
    // Not installed in any place discovery knows.
    EXPECT_EQ(runTask(adapter.send(QStringLiteral("hi"), session)),
              std::unexpected(AgentAdapterError::notFound()));

    // The adapter made before the program existed is used again and now succeeds, so the lookup
    // happens at each send and a failed one is not remembered.
    FakeClaude fake(home.filePath(QStringLiteral(".local/bin/claude")));
    EXPECT_EQ(runTask(adapter.send(QStringLiteral("hi"), session)), Sent());
    EXPECT_EQ(fake.arguments().last(), QStringLiteral("hi"));
}

TEST(ClaudeCodeAdapter, ReadsTrickyLinesAsTheirJsonSays) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("tricky.jsonl"));
    // Each line tests one rule of reading. The ids q1 to q7 tie them to the expected list, where a
    // missing id means that the line must give no message.
    QByteArray lines;
    // Escapes, several blocks, an escaped newline.
    lines +=
        R"({"type":"user","uuid":"q1","timestamp":"2025-01-02T03:04:05.678Z","message":{"role":"user","content":[{"type":"text","text":"say \"hi\" \\ \/ \u00e9\u4e2d"},{"type":"tool_use","text":"skip"},{"type":"text","text":"one\ntwo"}]}})"
        "\n";
    // A surrogate pair escape and raw UTF-8; an offset time.
    lines +=
        "{\"type\":\"assistant\",\"uuid\":\"q2\",\"timestamp\":\"2025-01-02T03:04:05+02:00\",\"message\":{"
        "\"content\":[{\"type\":\"text\",\"text\":\"smile \\ud83d\\ude00 \xf0\x9f\x98\x80 "
        "\xe4\xb8\xad\"}]}}\n";
    // Broken lines are skipped.
    lines += R"({"type":"user","message":{"content":[{"type":"text","text":"cut)"
             "\n";
    // A complete object followed by more text is invalid as a whole, so its valid first part must
    // not be used.
    lines += R"({"type":"user","message":{"content":[{"type":"text","text":"x"}]}} trailing)"
             "\n";
    // QJsonDocument takes an unknown escape as the character itself.
    lines +=
        "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"bad \\x escape\"}]}}\n";
    // A member name spelled with an escape still counts.
    lines +=
        R"({"\u0074ype":"assistant","uuid":"q3","message":{"content":[{"type":"text","text":"escaped name"}]}})"
        "\n";
    // Spaces everywhere; a date that does not exist has no time.
    lines +=
        " {\t\"type\" : \"assistant\" , \"uuid\" : \"q4\" , \"timestamp\" : \"2025-02-30T03:04:05.000Z\" ,\r"
        " \"message\" : { \"content\" : [ { \"type\" : \"text\" , \"text\" : \"spaced\" } ] } } \r\n";
    // Plain string content is the text itself; side chains are no messages; a side chain or
    // meta flag that is no Boolean is none.
    lines += R"({"type":"user","uuid":"q5","isMeta":1,"message":{"content":"plain string\n"}})"
             "\n";
    // Text of nothing but spaces gives no message, so q5b is not expected below.
    lines += R"({"type":"user","uuid":"q5b","message":{"content":"  "}})"
             "\n";
    lines +=
        R"({"type":"user","uuid":"q6","isSidechain":true,"message":{"content":[{"type":"text","text":"side"}]}})"
        "\n";
    // The flag is a string, not true, so the line counts as part of the main conversation. The
    // time 24:00:00 is accepted and means midnight at the start of the next day, January 3.
    lines +=
        R"({"type":"user","uuid":"q7","isSidechain":"yes","timestamp":"2025-01-02T24:00:00Z","message":{"content":[{"type":"text","text":"main"}]}})"
        "\n";
    writeFile(path, lines);

    const auto messages = ClaudeCodeAdapter::readMessages(path, 80);
    ASSERT_TRUE(messages.has_value());
    using Role = AgentMessage::Role;
    // Text blocks are joined by a line feed and the tool_use block is left out, although it has a
    // text member. The time 03:04:05+02:00 becomes 01:04:05 in UTC. The escaped surrogate pair and
    // the raw bytes give the same character.
    const QList<AgentMessage> expected = {
        {QStringLiteral("q1"), Role::user, QStringLiteral("say \"hi\" \\ / \u00e9\u4e2d\none\ntwo"),
         QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC)},
        {QStringLiteral("q2"), Role::assistant, QStringLiteral("smile \U0001F600 \U0001F600 \u4e2d"),
         QDateTime(QDate(2025, 1, 2), QTime(1, 4, 5), Qt::UTC)},
        {QString(), Role::user, QStringLiteral("bad x escape"), std::nullopt},
        {QStringLiteral("q3"), Role::assistant, QStringLiteral("escaped name"), std::nullopt},
        {QStringLiteral("q4"), Role::assistant, QStringLiteral("spaced"), std::nullopt},
        {QStringLiteral("q5"), Role::user, QStringLiteral("plain string\n"), std::nullopt},
        {QStringLiteral("q7"), Role::user, QStringLiteral("main"),
         QDateTime(QDate(2025, 1, 3), QTime(0, 0), Qt::UTC)},
    };
    // Stops the test on a wrong count, as index 2 is used next.
    ASSERT_EQ(messages->size(), expected.size());
    // A line without an id gets a fresh one.
    EXPECT_TRUE(Uuid::parse(messages->at(2).id).has_value());
    // Works on a copy in which the made-up id is cleared. It is new on each read and cannot be
    // written into the expected list, where that id is empty.
    auto read = *messages;
    read[2].id.clear();
    EXPECT_EQ(read, expected);

    // Every line longer than the limit: each read past for its texts, to the same messages.
    const auto readPast = ClaudeCodeAdapter::readMessages(path, 80, 1);
    ASSERT_TRUE(readPast.has_value());
    ASSERT_EQ(readPast->size(), expected.size());
    read = *readPast;
    // This read made another new id for the same line, so it is cleared again before comparing.
    read[2].id.clear();
    EXPECT_EQ(read, expected);
}
