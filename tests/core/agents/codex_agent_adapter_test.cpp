#include "agents/codex_agent_adapter.h"

#include "codex/codex_bridge.h"
#include "process/foundation_process_runner.h"
#include "store/queue_delivery_outcome.h"
#include "support/fake_codex.h"
#include "support/run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QString fixtures = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/agents/codex/");
// Has to be a well-formed UUID, because the send path refuses other targets: the last test gets
// targetNotUUID for "not-a-uuid".
const QString taskID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

QByteArray fixture(const QString &name) {
    QFile file(fixtures + name);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile in a
    // function that returns bytes. A missing fixture is therefore recorded as a failure and the
    // test runs on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// What every exchange must write first, compared as text, so key order and the newline after each
// object count. Initialize takes id 1; the notice has no id because no reply is expected. Listing
// then uses id 2 and reading id 3.
const std::string initializeLines =
    R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"brisklet_agent_browser","title":"Brisklet","version":"0.1.0"}}})"
    "\n"
    R"({"method":"initialized"})"
    "\n";

// The thread's id serves as both id and locator, matching what listSessions is expected to fill
// in.
AgentSession sessionFor(const QString &threadID) {
    AgentSession session;
    session.id = threadID;
    session.agentID = QStringLiteral("codex");
    session.locator = threadID;
    return session;
}

QDateTime since1970(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// The PATH for one test, restored afterwards.
class ScopedPath {
public:
    explicit ScopedPath(const QByteArray &path)
        : m_saved(qgetenv("PATH")) {
        qputenv("PATH", path);
    }
    // Runs at scope exit, also when a failed ASSERT returns early, so a changed PATH cannot leak
    // into later tests.
    ~ScopedPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

using Sent = std::expected<void, AgentAdapterError>;

} // namespace

TEST(CodexAgentAdapter, ListsTasksFromItsOwnAppServerExchange) {
    FakeCodex codex;
    codex.setStdout(fixture(QStringLiteral("thread-list.jsonl")));
    CodexAgentAdapter adapter(codex.executable(), 5);

    const auto sessions = runTask(adapter.listSessions(50));
    ASSERT_TRUE(sessions.has_value()) << sessions.error().text().toStdString();
    EXPECT_EQ(codex.arguments(1), QStringList{QStringLiteral("app-server")});
    // The whole input is compared, so a request too many would fail as well. The slash in the
    // method is escaped and the keys are in alphabetical order; the caller's 50 arrives as
    // "limit".
    EXPECT_EQ(
        codex.standardInput(1).toStdString(),
        initializeLines +
            R"({"id":2,"method":"thread\/list","params":{"archived":false,"cursor":null,"limit":50,"sortDirection":"desc","sortKey":"recency_at","sourceKinds":[],"useStateDbOnly":true}})"
            "\n");

    struct Expected {
        QString id;
        QString title;
        QDateTime updatedAt;
        std::optional<QString> projectPath;
    };
    // Rows stand in the order the adapter must return them, as the loop compares by index. The
    // first time ends in 500 milliseconds, so rounding to whole seconds would fail.
    const Expected expected[] = {
        // An empty name: the preview without its tag, white space collapsed.
        {QStringLiteral("t1"), QStringLiteral("fix the bug"), since1970(1735787045500),
         QStringLiteral("/home/ana/app")},
        // A name of spaces is a name.
        {QStringLiteral("t2"), QStringLiteral("   "), since1970(0), std::nullopt},
        {QStringLiteral("t3"), QString(60, QLatin1Char('p')), since1970(1735787000000), std::nullopt},
        // Missing preview, and one that cleans to nothing: the fixed Chinese text in every language.
        {QStringLiteral("t4"), QStringLiteral("未命名会话"), since1970(0), std::nullopt},
        {QStringLiteral("t5"), QStringLiteral("未命名会话"), since1970(0), std::nullopt},
    };
    // Must stop the test on a mismatch: the loop below indexes sessions by the expected count.
    ASSERT_EQ(sessions->size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const AgentSession &session = sessions->at(static_cast<qsizetype>(i));
        EXPECT_EQ(session.id, expected[i].id);
        EXPECT_EQ(session.locator, expected[i].id);
        EXPECT_EQ(session.agentID, QStringLiteral("codex"));
        EXPECT_EQ(session.title, expected[i].title) << i;
        EXPECT_EQ(session.updatedAt, expected[i].updatedAt) << i;
        EXPECT_EQ(session.projectPath, expected[i].projectPath) << i;
        EXPECT_EQ(session.messageCount, std::nullopt);
    }
}

TEST(CodexAgentAdapter, ReadsATasksConversation) {
    FakeCodex codex;
    codex.setStdout(fixture(QStringLiteral("thread-read.jsonl")));
    CodexAgentAdapter adapter(codex.executable(), 5);

    const auto messages = runTask(adapter.messages(sessionFor(taskID), 80));
    ASSERT_TRUE(messages.has_value()) << messages.error().text().toStdString();
    // The limit of 80 is absent from the request, so the adapter has to trim the reply itself. The
    // id is 3 although no request with id 2 was sent: ids belong to the method, not to a running
    // count.
    EXPECT_EQ(codex.standardInput(1).toStdString(),
              initializeLines +
                  R"({"id":3,"method":"thread\/read","params":{"includeTurns":true,"threadId":")" +
                  taskID.toStdString() + "\"}}\n");
    ASSERT_EQ(messages->size(), 3);
    EXPECT_EQ(messages->at(0), (AgentMessage{QStringLiteral("i1"), AgentMessage::Role::user,
                                             QStringLiteral("first\nsecond"), std::nullopt}));
    EXPECT_EQ(messages->at(1), (AgentMessage{QStringLiteral("i2"), AgentMessage::Role::assistant,
                                             QStringLiteral("answer"), std::nullopt}));
    EXPECT_EQ(messages->at(2).text, QStringLiteral("again"));
    EXPECT_EQ(messages->at(2).role, AgentMessage::Role::user);

    // A second exchange over the same output with a limit of 1, which must keep the newest message
    // and not the first.
    const auto again = runTask(adapter.messages(sessionFor(taskID), 1));
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 1);
    EXPECT_EQ(again->at(0).text, QStringLiteral("again"));
    EXPECT_NE(again->at(0).id, messages->at(2).id); // no id: a new one on every read
}

TEST(CodexAgentAdapter, KeepsTheLastMessagesUpToTheLimit) {
    QJsonArray items;
    for (int i = 0; i < 120; ++i) {
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("agentMessage")},
                                 {QStringLiteral("id"), QString::number(i)},
                                 {QStringLiteral("text"), QStringLiteral("m%1").arg(i)}});
    }
    const QJsonObject reply{
        {QStringLiteral("id"), 3},
        {QStringLiteral("result"),
         QJsonObject{{QStringLiteral("thread"),
                      QJsonObject{{QStringLiteral("turns"),
                                   QJsonArray{QJsonObject{{QStringLiteral("items"), items}}}}}}}}};
    // Called directly on a parsed reply, without a process. Of ids 0 to 119 the last 80 remain:
    // 120 - 80 = 40, so the list runs from 40 to 119, still oldest first.
    const auto last80 = CodexAgentAdapter::messagesOfReply(reply, 80);
    ASSERT_TRUE(last80.has_value());
    ASSERT_EQ(last80->size(), 80);
    EXPECT_EQ(last80->front().id, QStringLiteral("40"));
    EXPECT_EQ(last80->back().id, QStringLiteral("119"));
    // A limit of zero is a successful empty list, not an error.
    EXPECT_EQ(CodexAgentAdapter::messagesOfReply(reply, 0), QList<AgentMessage>());
}

TEST(CodexAgentAdapter, ReportsUnusableRepliesAndSilentServers) {
    struct Case {
        const char *name;
        QByteArray output;
        double timeout;
        bool read; // thread/read instead of thread/list
        AgentAdapterError expected;
    };
    const QByteArray listing = fixture(QStringLiteral("thread-list.jsonl"));
    // Two outcomes are kept apart: a reply with the awaited id but the wrong shape is malformed
    // and names the method, while no such reply in time is notFound. The zero time-out row offers
    // a good listing, so only the time-out can cause its error.
    const Case cases[] = {
        {"an error instead of a result",
         R"({"id":2,"error":{"code":-32600,"message":"bad"}})"
         "\n",
         5, false, AgentAdapterError::malformed(QStringLiteral("thread/list"))},
        {"data is not a list",
         R"({"id":2,"result":{"data":{}}})"
         "\n",
         5, false, AgentAdapterError::malformed(QStringLiteral("thread/list"))},
        {"a thread without turns",
         R"({"id":3,"result":{"thread":{"id":"T"}}})"
         "\n",
         5, true, AgentAdapterError::malformed(QStringLiteral("thread/read"))},
        {"answers only the initialize request",
         R"({"id":1,"result":{}})"
         "\n",
         0.5, false, AgentAdapterError::notFound()},
        {"a time-out of zero never looks", listing, 0, false, AgentAdapterError::notFound()},
    };
    for (const Case &c : cases) {
        FakeCodex codex;
        codex.setStdout(c.output);
        CodexAgentAdapter adapter(codex.executable(), c.timeout);
        if (c.read) {
            EXPECT_EQ(runTask(adapter.messages(sessionFor(taskID), 10)), std::unexpected(c.expected))
                << c.name;
        } else {
            EXPECT_EQ(runTask(adapter.listSessions(10)), std::unexpected(c.expected)) << c.name;
        }
    }

    // Unlike the rows above, this program does not finish by itself, so the call has to end
    // through its own time-out of 0.5.
    FakeCodex silent;
    silent.setHangs();
    CodexAgentAdapter waiting(silent.executable(), 0.5);
    EXPECT_EQ(runTask(waiting.listSessions(10)), std::unexpected(AgentAdapterError::notFound()));
}

TEST(CodexAgentAdapter, MatchesAReplyThatArrivesInTwoPieces) {
    // A script takes the place of FakeCodex here. The title can only be read if the pieces are
    // joined before the line is parsed.
    CodexAgentAdapter adapter(fixtures + QStringLiteral("chunked-app-server.sh"), 10);
    const auto sessions = runTask(adapter.listSessions(5));
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 1);
    EXPECT_EQ(sessions->front().title, QStringLiteral("Split reply"));
}

TEST(CodexAgentAdapter, FindsCodexTheWayTheBridgeDoesAndSendsThroughItsQueue) {
    FakeCodex codex;
    // The 1 limits this output to the first run. The listing below is that run, the first send is
    // run 2 and the failing send run 3; attempts with nonexistent programs start nothing and take
    // no number. Another launch in between would shift them all.
    codex.setStdout(fixture(QStringLiteral("thread-list.jsonl")), 1);
    const QString folder = QFileInfo(codex.executable()).path();

    // Not given a program: found in an absolute PATH entry, as the bridge finds it.
    {
        // The relative entry comes first, so the lookup must get past it to reach the fake's
        // folder.
        ScopedPath path("relative/bin:" + QFile::encodeName(folder) + ":/usr/bin:/bin");
        CodexAgentAdapter adapter;
        const auto sessions = runTask(adapter.listSessions(50));
        ASSERT_TRUE(sessions.has_value());
        EXPECT_EQ(sessions->size(), 5);
    }
    {
        ScopedPath path("/nonexistent");
        CodexAgentAdapter adapter;
        EXPECT_EQ(runTask(adapter.listSessions(50)),
                  std::unexpected(AgentAdapterError::malformed(QStringLiteral("无法启动 codex app-server"))));
    }

    // A program that cannot start fails reading, while sending goes through the bridge's own lookup.
    const auto bridgeFactory = [executable = codex.executable()] {
        ProcessRunnerTimings timings;
        timings.terminationGrace = 0.2;
        return std::make_shared<CodexBridge>(
            std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH), timings),
            [executable] { return std::expected<QString, CodexBridgeError>(executable); }, 5.0, 5.0);
    };
    CodexAgentAdapter adapter(QStringLiteral("/nonexistent/codex"), 5, bridgeFactory);
    EXPECT_EQ(runTask(adapter.listSessions(5)),
              std::unexpected(AgentAdapterError::malformed(QStringLiteral("无法启动 codex app-server"))));
    EXPECT_EQ(runTask(adapter.send(QStringLiteral("-n ship it"), sessionFor(taskID))), Sent());
    // Text and option share one argument, so a message beginning with "-n" cannot be taken for an
    // option of its own.
    EXPECT_EQ(codex.arguments(2), (QStringList{QStringLiteral("queue"), QStringLiteral("--thread=") + taskID,
                                               QStringLiteral("--message=-n ship it")}));

    // Set for run 3 alone. Exit code 2 together with this error text has to come back as
    // queueUnsupported.
    codex.setStderr("error: unrecognized subcommand 'queue'\n", 3);
    codex.setExitCode(2, 3);
    EXPECT_EQ(
        runTask(adapter.send(QStringLiteral("again"), sessionFor(taskID))),
        std::unexpected(AgentAdapterError::malformed(rawValue(QueueDeliveryDiagnostic::queueUnsupported))));
    EXPECT_EQ(
        runTask(adapter.send(QStringLiteral("elsewhere"), sessionFor(QStringLiteral("not-a-uuid")))),
        std::unexpected(AgentAdapterError::malformed(rawValue(QueueDeliveryDiagnostic::targetNotUUID))));
}
