/*
 * Checks the /v1/zorn routes of a running LANRemoteServer, which draw on two sources. Sessions,
 * subagents and conversations come from log and cache files that a test writes below the temporary
 * home. Approvals, sends and decisions go through a ZornBridgeClient to a FakeZornBridge, whose
 * answers are set per path and whose received requests are recorded. The client learns of the
 * bridge from a state file, so a test that needs the bridge calls writeState first.
 */
#include "agents/zorn/zorn_bridge_client.h"
#include "remote/http_response.h"
#include "remote/lan_remote_server.h"
#include "remote/remote_command_executor.h"

#include "remote_test_support.h"
#include "support/fake_codex_bridge.h"
#include "support/fake_zorn_bridge.h"
#include "support/raw_http_client.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/zorn_files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray code = "314159";
const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");

QByteArray authorised(const QByteArray &method, const QByteArray &path, const QByteArray &body = {}) {
    return authorisedRequest(code, method, path, body);
}

class RemoteZornRoutesTest : public testing::Test {
protected:
    // The state file is only named here, not written, so each test begins with no bridge
    // configured. The Codex side gets a bare fake and no sessions folder, since these tests send
    // requests to the zorn routes alone.
    void SetUp() override {
        ZornBridgeClient::Configuration configuration;
        configuration.stateURL = home.filePath(QStringLiteral(".brisklet/zorn-bridge.json"));
        configuration.baseURL = bridge.baseURL();
        LANRemoteServer::Options options;
        options.advertise = false;
        auto created = LANRemoteServer::create(QUuid::createUuid(), QString::fromUtf8(code),
                                               std::make_shared<FakeCodexBridge>(),
                                               RemoteCommandExecutor::defaultLedgerPath(), std::nullopt,
                                               std::make_shared<ZornBridgeClient>(configuration), options);
        ASSERT_TRUE(created.has_value());
        server = std::move(*created);
        ASSERT_TRUE(server->start());
    }

    // This works on a server that is already running: approvals change from unavailable to
    // available after the call, so the client can't rely on what it found when it was created.
    void writeState() {
        QDir().mkpath(home.filePath(QStringLiteral(".brisklet")));
        writeFile(home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")),
                  QJsonDocument(QJsonObject{{"token", token}, {"port", bridge.port()}}).toJson());
    }

    QByteArray exchange(const QByteArray &request) {
        return RawHttpClient::exchange(*server->port(), request);
    }

    // The server is declared last and so destroyed first, while the fake bridge and the folders it
    // was given still exist.
    TempHome home;
    TempRuntimeFolder runtime;
    FakeZornBridge bridge;
    std::unique_ptr<LANRemoteServer> server;
};

TEST_F(RemoteZornRoutesTest, SessionsSubagentsAndConversationsComeFromTheHostsFiles) {
    const QString project = QStringLiteral("--home-user-demo--");
    // Two logs are written, but only session-main is listed as a session. The log task-sub, whose
    // header is given session-main, has to show up as its subagent instead.
    ZornFiles::writeLog(home.path(), project, "session-main",
                        {ZornFiles::header(), ZornFiles::userMessage({ZornFiles::textBlock("hello zorn")}),
                         ZornFiles::assistantMessage({ZornFiles::textBlock("hello phone")})},
                        QDateTime::currentDateTimeUtc().addSecs(-60));
    ZornFiles::writeCache(home.path(), "session-main", "/home/user/demo", QStringLiteral("Main session"));
    ZornFiles::writeLog(home.path(), project, "task-sub",
                        {ZornFiles::header(QStringLiteral("session-main"))});

    const QJsonArray sessions =
        QJsonDocument::fromJson(bodyOf(exchange(authorised("GET", "/v1/zorn/sessions")))).array();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].toObject().value("id").toString(), "session-main");
    EXPECT_EQ(sessions[0].toObject().value("title").toString(), "Main session");
    // The default of true makes a missing isSubagent fail, where a plain toBool would read it as
    // false and pass.
    EXPECT_EQ(sessions[0].toObject().value("isSubagent").toBool(true), false);
    EXPECT_FALSE(sessions[0].toObject().contains("parentSessionID"));

    const QJsonArray subagents =
        QJsonDocument::fromJson(bodyOf(exchange(authorised("GET", "/v1/zorn/subagents/session-main"))))
            .array();
    ASSERT_EQ(subagents.size(), 1);
    EXPECT_EQ(subagents[0].toObject().value("parentSessionID").toString(), "session-main");

    const QJsonArray messages =
        QJsonDocument::fromJson(
            bodyOf(exchange(authorised("GET", "/v1/zorn/sessions/session%2Dmain/messages"))))
            .array();
    // The log holds a header and two messages; the header must not be counted. Finding the log at
    // all shows that session%2Dmain was decoded to session-main.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("text").toString(), "hello zorn");
    EXPECT_EQ(messages[1].toObject().value("role").toString(), "assistant");

    struct Case {
        QByteArray path;
        int status;
        QByteArray body;
    };
    // An id that is empty or can't be decoded, such as %G0 where G is no hex digit, gives 400. A
    // readable id that nothing is known about gives 200 with an empty list, and a session path
    // without /messages fits no route and gives 404.
    const Case cases[] = {
        {"/v1/zorn/subagents/", 400, "[]"},
        {"/v1/zorn/subagents/%G0", 400, "[]"},
        {"/v1/zorn/sessions/session-main", 404, "{}"},
        {"/v1/zorn/sessions//messages", 400, "[]"},
        {"/v1/zorn/sessions/unknown/messages", 200, "[]"},
        {"/v1/zorn/subagents/nobody", 200, "[]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exchange(authorised("GET", c.path)), HTTPResponse::response(c.status, c.body))
            << c.path.constData();
    }
}

TEST_F(RemoteZornRoutesTest, ApprovalsSayWhetherTheBridgeIsThereAndPassItsListOn) {
    // Without a state file the route still succeeds; the missing bridge is told in the body, not
    // by the status.
    EXPECT_EQ(exchange(authorised("GET", "/v1/zorn/approvals")),
              HTTPResponse::response(200, R"({"available":false,"pending":[]})"));
    writeState();
    // Configured, and the bridge refuses: still available, nothing pending.
    bridge.answer("/v1/pending", {500, "{}", {}});
    EXPECT_EQ(exchange(authorised("GET", "/v1/zorn/approvals")),
              HTTPResponse::response(200, R"({"available":true,"pending":[]})"));
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture("pending.json"), {}});
    const QJsonObject body =
        QJsonDocument::fromJson(bodyOf(exchange(authorised("GET", "/v1/zorn/approvals")))).object();
    EXPECT_TRUE(body.value("available").toBool());
    const QJsonArray pending = body.value("pending").toArray();
    ASSERT_EQ(pending.size(), 4);
    EXPECT_EQ(pending[0].toObject().value("displayReason").toString(), "Run `make test`?");
    // Members the bridge sent beyond the approval's own are not passed on; null ones are left out.
    EXPECT_FALSE(pending[0].toObject().contains("risk"));
    EXPECT_FALSE(pending[1].toObject().contains("displayReason"));
    // An approval with nothing but an id is still passed on, and none of its other members may
    // appear as null or empty.
    EXPECT_EQ(pending[3].toObject().keys(), QStringList{"id"});
}

TEST_F(RemoteZornRoutesTest, SendAndDecideReachTheBridgeAndItsFailuresAre409) {
    writeState();
    // The bridge has its own paths: a send to /v1/zorn/send arrives there as /v1/message, and a
    // decision as /v1/decide.
    bridge.answer("/v1/message", {200, "{}", {}});
    bridge.answer("/v1/decide", {404, "{}", {}});
    EXPECT_EQ(exchange(authorised("POST", "/v1/zorn/send", R"({"sessionId":"session-main","text":"go on"})")),
              HTTPResponse::response(200, "{}"));
    // The bodies are compared as parsed objects, so the order of members doesn't matter but an
    // extra or missing one fails.
    ASSERT_EQ(bridge.requests().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(bridge.requests().first().body).object(),
              (QJsonObject{{"sessionId", "session-main"}, {"text", "go on"}}));
    // The bridge's 404 is turned into 409, which keeps it apart from the server's own 404 for an
    // unknown route.
    EXPECT_EQ(exchange(authorised("POST", "/v1/zorn/decide", R"({"id":"ap-1","decision":"allowed-once"})")),
              HTTPResponse::response(409, "{}"));
    // The decision "always" gets the same 409 as a refusal by the bridge, so the answer alone
    // can't show where it was stopped. The unchanged request count does: it never reached the
    // bridge.
    const qsizetype before = bridge.requests().size();
    EXPECT_EQ(exchange(authorised("POST", "/v1/zorn/decide", R"({"id":"ap-1","decision":"always"})")),
              HTTPResponse::response(409, "{}"));
    EXPECT_EQ(bridge.requests().size(), before);
    struct Case {
        QByteArray path;
        QByteArray body;
    };
    // These bodies fail to decode and give 500 rather than 409. Member names are case-sensitive,
    // so sessionID doesn't stand in for sessionId; the others are an array instead of an object, a
    // missing decision and text that is no JSON.
    const Case undecodable[] = {
        {"/v1/zorn/send", R"({"sessionID":"session-main","text":"x"})"},
        {"/v1/zorn/send", "[]"},
        {"/v1/zorn/decide", R"({"id":"ap-1"})"},
        {"/v1/zorn/decide", "nope"},
    };
    for (const Case &c : undecodable) {
        EXPECT_EQ(exchange(authorised("POST", c.path, c.body)), HTTPResponse::response(500, "{}"))
            << c.body.constData();
    }
    // A known path with the wrong method is answered like an unknown one.
    EXPECT_EQ(exchange(authorised("GET", "/v1/zorn/send")), HTTPResponse::response(404, "{}"));
}

} // namespace
