/*
 * Runs a LANRemoteServer on a FakeCodexBridge and checks both the HTTP answers and what reaches
 * the bridge. The fixture starts a server for each of its tests; a test sets what the bridge will
 * answer, sends raw request bytes to the server's port and then looks at the answer and the
 * recorded queue calls. Replies and conversations come from session files in the fixtures folder,
 * and their expected values are read at run time through CodexSessionReplyReader. The last test
 * works without the fixture, because there the server must not come into being.
 */
#include "remote/codex_session_reply_reader.h"
#include "remote/http_response.h"
#include "remote/lan_remote_server.h"
#include "remote/remote_command_executor.h"

#include "remote_test_support.h"
#include "support/fake_codex_bridge.h"
#include "support/raw_http_client.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The leading zero matters: handled as a number, the code would become 70809 and no longer match.
const QByteArray code = "070809";
const QUuid executorId = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
// The task of the session file in tests/fixtures/remote/sessions.
const QString fixtureTask = QStringLiteral("5973b6c0-94b8-487b-a530-2aeb6098ae0e");
// The bridge lists this task too, but it is expected to have no reply, so the list test sees the
// empty case beside the filled one.
const QString quietTask = QStringLiteral("019A0000-0000-7000-8000-000000000002");

QByteArray authorised(const QByteArray &method, const QByteArray &path, const QByteArray &body = {}) {
    return authorisedRequest(code, method, path, body);
}

QByteArray statusLineOf(const QByteArray &answer) {
    return answer.left(answer.indexOf("\r\n"));
}

// The executor defaults to the id the server is created with; another one gives a command that
// decodes but is refused. Both ids go in as given, so a test can choose their letter case or pass
// one that is no UUID.
QByteArray sendBody(const QString &id, const QString &thread, const QUuid &executor = executorId) {
    return QJsonDocument(QJsonObject{
                             {"id", id},
                             {"phoneID", "11111111-2222-3333-4444-555555555555"},
                             {"executorID", executor.toString(QUuid::WithoutBraces)},
                             {"threadID", thread},
                             {"text", "from the phone"},
                             {"createdAt", 0.0},
                         })
        .toJson(QJsonDocument::Compact);
}

class RemoteRouteTableTest : public testing::Test {
protected:
    // The server is given the same bridge object the fixture keeps, so a test can replace these
    // answers while the server is running.
    void SetUp() override {
        WorkContextItem withReply;
        withReply.id = fixtureTask;
        withReply.title = QStringLiteral("Fix the parser");
        withReply.projectDirectory = QStringLiteral("/home/user/project");
        // Answers count time in seconds from 978307200, the start of 2001 in Unix time. This task
        // therefore comes back with updatedAt 10.0 and the quiet one with -1.0, which covers a
        // time before that point.
        withReply.recency = QDateTime::fromSecsSinceEpoch(978'307'200 + 10, Qt::UTC);
        WorkContextItem quiet;
        quiet.id = quietTask;
        quiet.title = QStringLiteral("Quiet");
        quiet.recency = QDateTime::fromSecsSinceEpoch(978'307'200 - 1, Qt::UTC);
        bridge->setImmediateThreads(QList<WorkContextItem>{withReply, quiet});
        bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        auto created = LANRemoteServer::create(
            executorId, QString::fromUtf8(code), bridge, RemoteCommandExecutor::defaultLedgerPath(),
            QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/remote/sessions"), nullptr, options());
        ASSERT_TRUE(created.has_value());
        server = std::move(*created);
        ASSERT_TRUE(server->start());
    }

    static LANRemoteServer::Options options() {
        LANRemoteServer::Options options;
        options.advertise = false;
        return options;
    }

    QByteArray exchange(const QByteArray &request) {
        return RawHttpClient::exchange(*server->port(), request);
    }

    // Members are built before SetUp runs, so XDG_RUNTIME_DIR already points at the private folder
    // when the server is created. They are destroyed in reverse order: the server goes first, and
    // only later is the variable restored and the folder removed.
    TempHome home;
    TempRuntimeFolder runtime;
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    std::unique_ptr<LANRemoteServer> server;
};

TEST_F(RemoteRouteTableTest, FixedAnswersHaveTheirExactStatusLineAndBody) {
    struct Case {
        QByteArray request;
        int status;
        QByteArray body;
    };
    // An unknown path or method gives 404, and methods are case-sensitive, so get is not GET. A
    // messages path whose id is missing or can't be decoded still counts as that route and gives
    // 400 with an empty array. A send that can't be decoded or is refused gives 500, and a request
    // without the bearer gives 401.
    const Case cases[] = {
        {authorised("POST", "/v1/threads"), 404, "{}"},
        {authorised("GET", "/v1/send"), 404, "{}"},
        {authorised("get", "/v1/threads"), 404, "{}"},
        {authorised("GET", "/v1/threads/"), 404, "{}"},
        {authorised("GET", "/v1/threads/messages"), 400, "[]"},
        {authorised("GET", "/v1/threads//messages"), 400, "[]"},
        {authorised("GET", "/v1/threads/a%zz/messages"), 400, "[]"},
        {authorised("GET", "/v1/threads/%C3/messages"), 400, "[]"},
        {authorised("POST", "/v1/send", "not json"), 500, "{}"},
        {authorised("POST", "/v1/send", R"({"id":"x"})"), 500, "{}"},
        // Valid commands the executor refuses: another executor, a task id that is no UUID.
        {authorised("POST", "/v1/send",
                    sendBody("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", quietTask, QUuid::createUuid())),
         500, "{}"},
        {authorised("POST", "/v1/send", sendBody("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E", "not-a-uuid")), 500,
         "{}"},
        {"GET /v1/threads HTTP/1.1\r\n\r\n", 401, "{}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exchange(c.request), HTTPResponse::response(c.status, c.body)) << c.request.constData();
    }
    // Whatever the status was, none of the refused sends may have got as far as the bridge's
    // queue.
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
}

TEST_F(RemoteRouteTableTest, TaskListCarriesLatestRepliesAndTheExecutor) {
    const QByteArray answer = exchange(authorised("GET", "/v1/threads"));
    ASSERT_EQ(statusLineOf(answer), "HTTP/1.1 200 OK");
    const QJsonArray tasks = QJsonDocument::fromJson(bodyOf(answer)).array();
    ASSERT_EQ(tasks.size(), 2);
    const QJsonObject first = tasks[0].toObject();
    const CodexSessionReplyReader reader(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/remote/sessions"));
    const std::optional<QString> reply = reader.latestAssistantText(fixtureTask);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(first.value("id").toString(), fixtureTask);
    EXPECT_EQ(first.value("title").toString(), "Fix the parser");
    EXPECT_EQ(first.value("projectDirectory").toString(), "/home/user/project");
    EXPECT_EQ(first.value("lastReply").toString(), *reply);
    EXPECT_EQ(first.value("updatedAt").toDouble(), 10.0);
    EXPECT_EQ(first.value("executorID").toString(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    const QJsonObject second = tasks[1].toObject();
    // The default tells an empty reply from a missing one: lastReply has to be there as an empty
    // string, while projectDirectory has to be left out altogether.
    EXPECT_EQ(second.value("lastReply").toString("absent"), "");
    EXPECT_FALSE(second.contains("projectDirectory"));
    EXPECT_EQ(second.value("updatedAt").toDouble(), -1.0);

    // No tasks and no answer from the bridge must stay distinct: an empty list is a success with
    // [], a bridge error is 500 with {}.
    bridge->setImmediateThreads(QList<WorkContextItem>{});
    EXPECT_EQ(exchange(authorised("GET", "/v1/threads")), HTTPResponse::response(200, "[]"));
    bridge->setImmediateThreads(std::unexpected(CodexBridgeError::executableNotFound()));
    EXPECT_EQ(exchange(authorised("GET", "/v1/threads")), HTTPResponse::response(500, "{}"));
}

TEST_F(RemoteRouteTableTest, ConversationIdsArePercentDecoded) {
    const CodexSessionReplyReader reader(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/remote/sessions"));
    const QList<RemoteConversationMessage> expected = reader.messages(fixtureTask, 80);
    ASSERT_FALSE(expected.isEmpty());
    QString encoded = fixtureTask;
    // A hyphen needs no escaping, so the id with %2D in place of each hyphen names the same task.
    // Getting the same conversation for both forms shows that the id is decoded before it is
    // looked up.
    encoded.replace(QStringLiteral("-"), QStringLiteral("%2D"));
    for (const QString &id : {fixtureTask, encoded}) {
        const QByteArray answer = exchange(authorised("GET", "/v1/threads/" + id.toUtf8() + "/messages"));
        ASSERT_EQ(statusLineOf(answer), "HTTP/1.1 200 OK");
        const QJsonArray messages = QJsonDocument::fromJson(bodyOf(answer)).array();
        ASSERT_EQ(messages.size(), expected.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            // Image ids are drawn afresh on every read; the rest is the reader's.
            const QJsonObject message = messages[i].toObject();
            EXPECT_EQ(message.value("id").toString(), expected[i].id) << i;
            EXPECT_EQ(message.value("role").toString(), expected[i].role) << i;
            EXPECT_EQ(message.value("text").toString(), expected[i].text) << i;
            // A message without images is nullopt for the reader and may lack the member in the
            // answer; both count as 0 here.
            EXPECT_EQ(message.value("images").toArray().size(),
                      expected[i].images.value_or(QList<RemoteMessageImage>()).size())
                << i;
        }
    }
    // An unknown task has no conversation.
    EXPECT_EQ(exchange(authorised("GET", "/v1/threads/a%2Fb/messages")), HTTPResponse::response(200, "[]"));
}

TEST_F(RemoteRouteTableTest, TheSameSendTwiceQueuesOnceAndAnswersTheSameState) {
    // The command id is sent in lower case and expected back in upper case, whereas the thread id
    // must reach the bridge as it was sent.
    const QByteArray body = sendBody("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", fixtureTask);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray answer = exchange(authorised("POST", "/v1/send", body));
        ASSERT_EQ(statusLineOf(answer), "HTTP/1.1 200 OK") << attempt;
        const QJsonObject result = QJsonDocument::fromJson(bodyOf(answer)).object();
        EXPECT_EQ(result.value("id").toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        EXPECT_EQ(result.value("state").toString(), "delivered");
        // The reply is read afresh: the fixture's latest reply is after 2001.
        EXPECT_FALSE(result.value("reply").toString().isEmpty());
        EXPECT_TRUE(result.value("updatedAt").isDouble());
    }
    // Both attempts were answered as delivered, yet only one call was made: the repeated id must
    // not put the text into the task twice.
    ASSERT_EQ(bridge->queueCalls().size(), 1);
    EXPECT_EQ(bridge->queueCalls().first().message, "from the phone");
    EXPECT_EQ(bridge->queueCalls().first().threadId, fixtureTask);
}

TEST_F(RemoteRouteTableTest, AnswersUnderWayAfterStopStillReachCodexButSendNothing) {
    // Without an immediate outcome the fake keeps the queue call pending until completeQueue, so
    // the server can be stopped while the request is still unanswered.
    bridge->setImmediateQueueOutcome(std::nullopt);
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(*server->port()));
    client.write(
        authorised("POST", "/v1/send", sendBody("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c40", fixtureTask)));
    // Stopping before the call is pending could cut the request off on its way, and the test would
    // no longer cover an answer under way.
    ASSERT_TRUE(waitUntil([&] { return bridge->pendingQueues() == 1; }));
    server->stop();
    EXPECT_TRUE(client.waitForClose());
    // The outcome comes only after the connection has closed, so the command can finish while the
    // client receives no bytes.
    EXPECT_TRUE(bridge->completeQueue(QueueDeliveryOutcome::queued(0)));
    EXPECT_TRUE(client.received().isEmpty());
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    // The late outcome is still recorded, under the upper-case id, although no client heard of it.
    EXPECT_EQ(fileBytes(RemoteCommandExecutor::defaultLedgerPath()),
              R"({"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C40":{"state":"delivered"}})");
}

// Going on with an empty ledger would forget which commands were already delivered, so creation
// has to fail and the bytes on disk have to stay as they were.
TEST(LANRemoteServerCreate, AnUndecodableLedgerStopsTheServerAndIsLeftAlone) {
    TempHome home;
    const QString ledger = RemoteCommandExecutor::defaultLedgerPath();
    // QFile doesn't create missing folders, so without this step the broken ledger might never be
    // written and there would be nothing to refuse.
    QDir().mkpath(QFileInfo(ledger).path());
    writeFile(ledger, "{not a ledger");
    auto created =
        LANRemoteServer::create(executorId, QString::fromUtf8(code), std::make_shared<FakeCodexBridge>(),
                                ledger, std::nullopt, nullptr);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), RemoteLedgerError::undecodable);
    EXPECT_EQ(fileBytes(ledger), "{not a ledger");
}

} // namespace
