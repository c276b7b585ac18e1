/*
 * Tests the client that talks to the Zorn bridge over HTTP, using a fake bridge and a state file
 * in a temporary home. The state file supplies the token and is read anew when the client is used,
 * so tests rewrite it between calls on one client. A request has to get past the local checks on
 * the decision, the token and the base address before anything connects; then the status and the
 * body decide the result. Connection counts on the fake separate a local refusal from an answer of
 * the bridge.
 */
#include "agents/zorn/zorn_bridge_client.h"

#include "support/fake_zorn_bridge.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace {

const QString goodToken = QStringLiteral("abcdefghijklmnopqrstuvwx"); // 24 characters

class ZornBridgeClientTest : public testing::Test {
protected:
    QString statePath() const { return m_home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")); }

    // Takes raw bytes so that a test can store text that isn't JSON or has the wrong shape;
    // writeToken builds the well-formed case on top of it.
    void writeState(const QByteArray &bytes) const {
        QDir().mkpath(m_home.filePath(QStringLiteral(".brisklet")));
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeToken(const QString &token) const {
        // Tests reach the fake through the base address in configuration(), whatever port is
        // stored here.
        writeState(QJsonDocument(QJsonObject{{"token", token}, {"port", 47823}}).toJson());
    }

    ZornBridgeClient::Configuration configuration() const {
        // The last member is an optional shared network manager; null leaves the client without
        // one. The proxy test is the one that passes its own.
        return ZornBridgeClient::Configuration{statePath(), m_bridge.baseURL(), nullptr};
    }

    TempHome m_home;
    FakeZornBridge m_bridge;
};

} // namespace

TEST_F(ZornBridgeClientTest, DefaultsPointAtTheHomeStateFileAndTheLoopbackPort) {
    // The default path follows the temporary home, which lets other tests rely on it without
    // naming a path.
    EXPECT_EQ(ZornBridgeClient::defaultStateURL(), statePath());
    EXPECT_EQ(ZornBridgeClient::defaultBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:47823")));
}

TEST_F(ZornBridgeClientTest, StateFileRulesDecideWhetherTheBridgeIsSetUp) {
    const struct {
        QByteArray state;
        bool configured;
    } cases[] = {
        {R"({"token":"abcdefghijklmnopqrstuvwx"})", true},
        {R"({"token":"abcdefghijklmnopqrstuvw"})", false},
        {R"({"token":"abcdefghijklmnopqrstuvwx","port":47823,"pid":12,"extra":{"a":[]}})", true},
        {R"({"token":"abcdefghijklmnopqrstuvwx","port":null})", true},
        {R"({"token":"abcdefghijklmnopqrstuvwx","port":"47823"})", false},
        {R"({"token":"abcdefghijklmnopqrstuvwx","port":1.5})", false},
        {R"({"token":null})", false},
        {R"({"token":123456789012345678901234567890})", false},
        {R"({"port":47823})", false},
        {R"(["abcdefghijklmnopqrstuvwx"])", false},
        {"token=abcdefghijklmnopqrstuvwx", false},
        // Characters are user-perceived: "e" and a combining accent count once.
        {"{\"token\":\"abcdefghijklmnopqrstuvw\\u00e9\"}", true},
        {"{\"token\":\"abcdefghijklmnopqrstuv\\u0065\\u0301\"}", false},
        // Surrounding spaces are part of the token, as stored.
        {R"({"token":"  abcdefghijklmnopqrstuv"})", true},
        // A control character would end up inside a header line.
        {R"({"token":"abcdefghijklmnopqrstuvwx\r\nX-Injected: 1"})", false},
        {R"({"token":"abcdefghijklmnopqrstuvwx\n"})", false},
        {R"({"token":"abcdefghijkl\tmnopqrstuvwx"})", false},
        {"{\"token\":\"abcdefghijklmnopqrstuvwx\\u007f\"}", false},
        {"{\"token\":\"abcdefghijklmnopqrstuvwx\\u0085\"}", false},
    };
    // One client serves all rows, so an answer remembered from an earlier state file would make a
    // later row fail.
    const ZornBridgeClient client(configuration());
    EXPECT_FALSE(client.isConfigured()) << "no state file";
    for (const auto &c : cases) {
        writeState(c.state);
        EXPECT_EQ(client.isConfigured(), c.configured) << c.state.constData();
        // The static check and the client must agree, as both apply the same rules to the same
        // file.
        EXPECT_EQ(ZornBridgeClient::usableToken(statePath()).has_value(), c.configured)
            << c.state.constData();
    }
}

TEST_F(ZornBridgeClientTest, PendingSendsTheTokenAndDecodesApprovalsInOrder) {
    writeToken(goodToken);
    m_bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    ZornBridgeClient client(configuration());

    const auto approvals = runTask(client.pending());
    ASSERT_TRUE(approvals.has_value()) << approvals.error().description().toStdString();
    ASSERT_EQ(approvals->size(), 4);
    // Compares the whole first approval member by member; for the others the count and the titles
    // are enough.
    EXPECT_EQ(approvals->at(0),
              (ZornRemoteApproval{"ap-1", "session-20260301-a", "shell", "call-9", "wants to run a command",
                                  "Run `make test`?", "2026-03-01T09:12:00Z"}));
    QStringList titles;
    for (const auto &a : *approvals) {
        titles.append(a.title());
    }
    // The first approval has both "shell" and a question, and the title is the question. The last
    // two show the fixed text "Zorn approval".
    EXPECT_EQ(titles, (QStringList{"Run `make test`?", "edit", "Zorn approval", "Zorn approval"}));

    ASSERT_EQ(m_bridge.requests().size(), 1);
    const auto &request = m_bridge.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/pending");
    // The token goes out as a bearer header, byte for byte as it is stored.
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + goodToken.toUtf8());
    EXPECT_EQ(request.headers.value("accept"), "application/json");
    // A GET has no body to describe; the POST in the send test does carry this header.
    EXPECT_FALSE(request.headers.contains("content-type"));
}

TEST_F(ZornBridgeClientTest, PendingAnswersThatDoNotDecodeFailTheWholeList) {
    writeToken(goodToken);
    ZornBridgeClient client(configuration());
    const struct {
        const char *fixture;
        // Empty means that decoding must fail, which is not the same as a count of 0.
        std::optional<int> count;
    } cases[] = {
        {"pending_empty.json", 0},
        {"pending_missing_member.json", std::nullopt},
        {"pending_without_id.json", std::nullopt},
        {"error.json", std::nullopt},
    };
    for (const auto &c : cases) {
        // Each of these comes with status 200, so a failure can only stem from the body. One
        // approval that doesn't decode fails the list instead of being dropped from it.
        m_bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QString::fromLatin1(c.fixture)), {}});
        const auto result = runTask(client.pending());
        // Tests whether a count is present, not its value: pending_empty.json holds 0 and still
        // takes this branch.
        if (c.count) {
            ASSERT_TRUE(result.has_value()) << c.fixture;
            EXPECT_EQ(result->size(), *c.count);
        } else {
            ASSERT_FALSE(result.has_value()) << c.fixture;
            EXPECT_EQ(result.error().kind(), ZornBridgeError::Kind::undecodable) << c.fixture;
        }
    }
    // Text that isn't JSON ends in the same kind of error as JSON of the wrong shape.
    m_bridge.answer("/v1/pending", {200, "not json at all", {}});
    EXPECT_EQ(runTask(client.pending()).error().kind(), ZornBridgeError::Kind::undecodable);
}

TEST_F(ZornBridgeClientTest, StatusCodesMapToTheClientsErrors) {
    writeToken(goodToken);
    ZornBridgeClient client(configuration());
    const QByteArray body = FakeZornBridge::fixture(QStringLiteral("error.json"));
    const struct {
        int status;
        // Empty stands for success; the rows 200, 204 and 299 show that this isn't tied to 200
        // alone.
        std::optional<ZornBridgeError> error;
        const char *description;
    } cases[] = {
        {200, std::nullopt, ""},
        {204, std::nullopt, ""},
        {299, std::nullopt, ""},
        {401, ZornBridgeError::unauthorized(), "Zorn bridge token was rejected."},
        {404, ZornBridgeError::requestExpired(), "That Zorn approval is no longer pending."},
        {500, ZornBridgeError::httpStatus(500), "The Zorn bridge returned HTTP 500."},
        {400, ZornBridgeError::httpStatus(400), "The Zorn bridge returned HTTP 400."},
        {503, ZornBridgeError::httpStatus(503), "The Zorn bridge returned HTTP 503."},
    };
    for (const auto &c : cases) {
        // A 204 response has no body in HTTP. The other rows send the error body even with 200 and
        // 299, so sending and deciding must go by the status and not by what the body says.
        const FakeZornBridge::Answer answer{c.status, c.status == 204 ? QByteArray() : body, {}};
        m_bridge.answer("/v1/message", answer);
        m_bridge.answer("/v1/decide", answer);
        const auto sent = runTask(client.send(QStringLiteral("session-a"), QStringLiteral("hi"), {}));
        const auto decided = runTask(client.decide(QStringLiteral("ap-1"), QStringLiteral("rejected")));
        // The successful rows leave the loop early, since there is no error to read from their
        // results.
        if (!c.error) {
            EXPECT_TRUE(sent.has_value()) << c.status;
            EXPECT_TRUE(decided.has_value()) << c.status;
            continue;
        }
        ASSERT_FALSE(sent.has_value()) << c.status;
        ASSERT_FALSE(decided.has_value()) << c.status;
        EXPECT_EQ(sent.error(), *c.error);
        EXPECT_EQ(decided.error(), *c.error);
        EXPECT_EQ(sent.error().description(), QString::fromLatin1(c.description));
    }
    // The mapping is shared by the three calls: a 404 on the list gives the same error, though no
    // single approval was asked for.
    m_bridge.answer("/v1/pending", {404, body, {}});
    EXPECT_EQ(runTask(client.pending()).error(), ZornBridgeError::requestExpired());
}

TEST_F(ZornBridgeClientTest, SendWritesImagesOnlyWhenThereAreSome) {
    writeToken(goodToken);
    m_bridge.answer("/v1/message", {200, FakeZornBridge::fixture(QStringLiteral("ok.json")), {}});
    ZornBridgeClient client(configuration());

    ASSERT_TRUE(
        runTask(client.send(QStringLiteral("session-a"), QStringLiteral("Ship it / now"), {})).has_value());
    // An empty text is still sent as "" when there are images. Unlike the image list, the text
    // member isn't left out when empty.
    ASSERT_TRUE(runTask(client.send(QStringLiteral("task-b"), QStringLiteral(""),
                                    {QStringLiteral("iVBORw0K"), QStringLiteral("R0lGOD==")}))
                    .has_value());

    ASSERT_EQ(m_bridge.requests().size(), 2);
    const auto &first = m_bridge.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/v1/message");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_EQ(first.headers.value("authorization"), "Bearer " + goodToken.toUtf8());
    // Compares parsed objects, so neither the order of members nor the way the slash is escaped
    // matters. An empty image list must leave out the member altogether, as an empty array would
    // differ here.
    EXPECT_EQ(QJsonDocument::fromJson(first.body).object(),
              (QJsonObject{{"sessionId", "session-a"}, {"text", "Ship it / now"}}));
    EXPECT_EQ(
        QJsonDocument::fromJson(m_bridge.requests()[1].body).object(),
        (QJsonObject{{"sessionId", "task-b"}, {"text", ""}, {"images", QJsonArray{"iVBORw0K", "R0lGOD=="}}}));
}

TEST_F(ZornBridgeClientTest, DecideRefusesOtherDecisionsBeforeReadingOrSendingAnything) {
    // The bridge would accept any decision it got, so the refusals below have to come from the
    // client.
    m_bridge.answer("/v1/decide", {204, {}, {}});
    ZornBridgeClient client(configuration());
    // No state file at all: the decision is judged first.
    for (const char *decision : {"allow", "allowed", "Rejected", "allowed-once ", ""}) {
        // With no state file, a client that looked for the token first would report notInstalled.
        // The match is exact: a capital letter or a trailing space is enough to be refused.
        EXPECT_EQ(runTask(client.decide(QStringLiteral("ap-1"), QString::fromLatin1(decision))).error(),
                  ZornBridgeError::invalidDecision())
            << decision;
    }
    // Repeats a refused decision with a usable token, so that a missing token no longer keeps it
    // from being sent.
    writeToken(goodToken);
    EXPECT_EQ(runTask(client.decide(QStringLiteral("ap-1"), QStringLiteral("allow"))).error(),
              ZornBridgeError::invalidDecision());
    ASSERT_TRUE(runTask(client.decide(QStringLiteral("ap-1"), QStringLiteral("allowed-once"))).has_value());
    // Only the valid decision reached the bridge.
    ASSERT_EQ(m_bridge.requests().size(), 1);
    EXPECT_EQ(m_bridge.connections(), 1);
    EXPECT_EQ(m_bridge.requests()[0].target, "/v1/decide");
    EXPECT_EQ(QJsonDocument::fromJson(m_bridge.requests()[0].body).object(),
              (QJsonObject{{"id", "ap-1"}, {"decision", "allowed-once"}}));
}

TEST_F(ZornBridgeClientTest, AnUnusableTokenIsNotInstalledAndNothingConnects) {
    m_bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending_empty.json")), {}});
    m_bridge.answer("/v1/message", {200, {}, {}});
    m_bridge.answer("/v1/decide", {200, {}, {}});
    ZornBridgeClient client(configuration());
    // The first token is too short. The second is long enough and fails only because of its line
    // break, which would otherwise start a new header line.
    for (const QString &token : {goodToken.left(23), goodToken + QStringLiteral("\r\nX-Injected: 1")}) {
        // The JSON writer escapes the line break, so the file stays valid and the client meets the
        // real characters only after decoding.
        writeToken(token);
        EXPECT_EQ(runTask(client.pending()).error(), ZornBridgeError::notInstalled());
        EXPECT_EQ(runTask(client.send(QStringLiteral("s"), QStringLiteral("t"), {})).error(),
                  ZornBridgeError::notInstalled());
        EXPECT_EQ(runTask(client.decide(QStringLiteral("ap"), QStringLiteral("rejected"))).error(),
                  ZornBridgeError::notInstalled());
        // The text users see for this error is the same for a missing and for an unusable token.
        EXPECT_EQ(runTask(client.pending()).error().description(),
                  QStringLiteral("Zorn bridge plugin is not installed on the Mac."));
    }
    // A usable token then reaches the bridge: the one connection is this request's.
    writeToken(goodToken);
    ASSERT_TRUE(runTask(client.pending()).has_value());
    EXPECT_EQ(m_bridge.connections(), 1);
    EXPECT_EQ(m_bridge.requests().size(), 1);
}

TEST_F(ZornBridgeClientTest, RedirectsAreNotFollowed) {
    writeToken(goodToken);
    // The target is on the same fake bridge and has a good answer ready. A client that followed
    // the redirect would succeed, and the check below would notice.
    const QByteArray elsewhere = m_bridge.baseURL().toString().toUtf8() + "/v1/elsewhere";
    m_bridge.answer("/v1/pending", {302, {}, {{"Location", elsewhere}}});
    m_bridge.answer("/v1/elsewhere", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    ZornBridgeClient client(configuration());
    // Qt 6 follows redirects by default, so the client has to turn that off to report the 302
    // itself.
    EXPECT_EQ(runTask(client.pending()).error(), ZornBridgeError::httpStatus(302));
    ASSERT_EQ(m_bridge.requests().size(), 1);
    EXPECT_EQ(m_bridge.requests()[0].target, "/v1/pending");
}

TEST_F(ZornBridgeClientTest, RequestsBypassAnyProxyAndGoOnlyToLoopback) {
    writeToken(goodToken);
    m_bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending_empty.json")), {}});
    // A plain listener is enough as a proxy, because the test only needs to know whether anyone
    // connected.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    int proxyConnections = 0;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        ++proxyConnections;
        // The socket is deleted at once, so a request that did go through the proxy would fail
        // quickly rather than wait for an answer.
        delete proxy.nextPendingConnection();
    });
    // A shared manager that someone set to go through a proxy: the bridge request still goes direct.
    QNetworkAccessManager shared;
    shared.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    ZornBridgeClient client(ZornBridgeClient::Configuration{statePath(), m_bridge.baseURL(), &shared});
    const auto result = runTask(client.pending());
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(m_bridge.requests().size(), 1);
    EXPECT_EQ(proxyConnections, 0);

    // A base address off the loopback interface is refused before any traffic;
    // 0.0.0.0 would reach this machine's listeners, so a leak would show here.
    ZornBridgeClient wildcard(ZornBridgeClient::Configuration{
        statePath(), QUrl(QStringLiteral("http://0.0.0.0:%1").arg(m_bridge.port())), nullptr});
    // The token is fine here; it is the address that makes the client report notInstalled.
    EXPECT_EQ(runTask(wildcard.pending()).error(), ZornBridgeError::notInstalled());
    // isConfigured() looks at the state file alone, so it can be true for a client whose requests
    // are all refused.
    EXPECT_TRUE(wildcard.isConfigured());
    ASSERT_TRUE(runTask(client.pending()).has_value());
    // One connection for each of the two requests of the direct client. A leak from the refused
    // address would make it three.
    EXPECT_EQ(m_bridge.connections(), 2);

    // Only plain http to a literal loopback address passes, which includes the rest of 127.x.x.x
    // and IPv6 ::1. A host name is refused even if it is localhost, and so are https, a user name
    // in the address and a missing scheme.
    const struct {
        const char *url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:47823", true},     {"http://127.10.0.3:80", true},
        {"http://[::1]:47823", true},         {"http://0.0.0.0:47823", false},
        {"http://192.168.1.20:47823", false}, {"http://localhost:47823", false},
        {"https://127.0.0.1:47823", false},   {"http://user:pw@127.0.0.1:47823", false},
        {"127.0.0.1:47823", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZornBridgeClient::isLoopbackAddress(QUrl(QString::fromLatin1(c.url))), c.loopback) << c.url;
    }
}

TEST_F(ZornBridgeClientTest, NothingListeningIsTheNetworksOwnError) {
    writeToken(goodToken);
    QTcpServer closed;
    // The system picks a free port, which is given up again below, so that connecting to it is
    // refused at once instead of timing out.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    ZornBridgeClient client(ZornBridgeClient::Configuration{
        statePath(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), nullptr});
    // Being configured says nothing about whether a bridge is listening.
    EXPECT_TRUE(client.isConfigured());
    const auto result = runTask(client.pending());
    ASSERT_FALSE(result.has_value());
    // Failures below HTTP have their own kind, and Qt's error code is kept so that callers can
    // tell a refused connection from other network trouble.
    EXPECT_EQ(result.error().kind(), ZornBridgeError::Kind::transport);
    EXPECT_EQ(result.error().networkError(), QNetworkReply::ConnectionRefusedError);
}

TEST(ZornBridgeErrorTest, DescriptionsAreFixedEnglishTexts) {
    // The table also covers invalidResponse and invalidDecision, whose texts are not compared in
    // the tests above.
    const struct {
        ZornBridgeError error;
        const char *description;
    } cases[] = {
        {ZornBridgeError::httpStatus(418), "The Zorn bridge returned HTTP 418."},
        {ZornBridgeError::notInstalled(), "Zorn bridge plugin is not installed on the Mac."},
        {ZornBridgeError::unauthorized(), "Zorn bridge token was rejected."},
        {ZornBridgeError::requestExpired(), "That Zorn approval is no longer pending."},
        {ZornBridgeError::invalidDecision(), "Invalid Zorn approval decision."},
        {ZornBridgeError::invalidResponse(), "The Zorn bridge returned an invalid response."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromLatin1(c.description));
    }
    // Equality takes the status into account, not just the kind. Without that, the comparisons in
    // the status test would accept a wrong code.
    EXPECT_NE(ZornBridgeError::httpStatus(500), ZornBridgeError::httpStatus(501));
}
