/*
 * Exercises LANRemoteServer end to end over a local socket: which requests need the pairing code,
 * how a request is pieced together from several reads, and how connections and the listener end.
 * The fixture starts one server per test, and small helpers build authorised requests and expected
 * answers. Paths such as /v1/unknown have no route, so a 404 is the sign that a request was
 * complete, carried the right code and reached routing. A connection gets at most one answer and
 * is then closed.
 */
#include "remote/http_response.h"
#include "remote/lan_remote_server.h"

#include "support/raw_http_client.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray code = "123456";

QByteArray answerOf(int status, const QByteArray &body) {
    return HTTPResponse::response(status, body);
}

// extra is placed in front of the closing blank line, so each header line in it must bring its own
// line ending.
QByteArray authorisedGet(const QByteArray &path, const QByteArray &extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n" + extra + "\r\n";
}

class LANRemoteServerTest : public testing::Test {
protected:
    void SetUp() override { startServer({}); }

    // Takes the options by value, so the change to advertise stays out of the caller's copy. The
    // port is checked here because exchange() dereferences it.
    void startServer(LANRemoteServer::Options options) {
        options.advertise = false;
        server = std::make_unique<LANRemoteServer>(
            RemoteRouteServices{.pairingCode = QString::fromUtf8(code)}, options);
        ASSERT_TRUE(server->start());
        ASSERT_TRUE(server->port().has_value());
    }

    QByteArray exchange(const QByteArray &request) {
        return RawHttpClient::exchange(*server->port(), request);
    }

    std::unique_ptr<LANRemoteServer> server;
};

TEST_F(LANRemoteServerTest, PingAnswersWithoutAuthorisationForAnyMethodAndQuery) {
    for (const QByteArray &request :
         {QByteArray("GET /v1/ping HTTP/1.1\r\n\r\n"), QByteArray("DELETE /v1/ping?x=1&y=2 HTTP/1.1\r\n\r\n"),
          QByteArray("POST /v1/ping HTTP/1.1\r\nAuthorization: Bearer wrong\r\n\r\n")}) {
        const QByteArray received = exchange(request);
        ASSERT_TRUE(
            received.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "))
            << received.constData();
        const QJsonObject body =
            QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
        EXPECT_EQ(body.value("name").toString(), "Brisklet");
        EXPECT_EQ(body.value("version").toString(), "1");
        EXPECT_EQ(body.value("protocol").toString(), "1");
        EXPECT_FALSE(body.value("appVersion").toString().isEmpty());
        // Exactly the four keys above: a key added to the ping fails here until the test is
        // changed with it.
        EXPECT_EQ(body.size(), 4);
    }
}

TEST_F(LANRemoteServerTest, EveryBadBearerFormIsUnauthorised) {
    const QByteArray values[] = {
        "", // header missing
        "Authorization: bearer 123456\r\n",
        "Authorization: 123456\r\n",
        "Authorization: Bearer  123456\r\n",
        "Authorization: Bearer 1234567\r\n",
        "Authorization: Bearer 12345\r\n",
        "Authorization: Basic MTIzNDU2\r\n",
        "Authorization: Bearer\r\n",
    };
    // The failure count belongs to the server, which is new for each test, so the bad codes sent
    // here do not lock out the tests that follow.
    for (const QByteArray &header : values) {
        EXPECT_EQ(exchange("GET /v1/threads HTTP/1.1\r\n" + header + "\r\n"), answerOf(401, "{}"))
            << header.constData();
    }
}

TEST_F(LANRemoteServerTest, AuthorisedRequestsRecordTheClientVersionUnauthorisedOnesDoNot) {
    // The version is static and outlives each server, so a known value is set first; a leftover
    // from an earlier test could otherwise decide the check below.
    LANRemoteServer::setLastClientVersion("before");
    EXPECT_EQ(exchange("GET /v1/nothing HTTP/1.1\r\nX-Brisklet-Version: evil\r\n\r\n"), answerOf(401, "{}"));
    // A ping succeeds without a code, so a 200 alone must not record the version.
    EXPECT_EQ(exchange("GET /v1/ping HTTP/1.1\r\nX-Brisklet-Version: ping\r\n\r\n").left(15),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(LANRemoteServer::lastClientVersion(), "before");
    // Header names arrive in any letter case.
    EXPECT_EQ(
        exchange(
            "GET /v1/nothing HTTP/1.1\r\naUtHoRiZaTiOn: Bearer 123456\r\nx-BRISKLET-version: 3.2\r\n\r\n"),
        answerOf(404, "{}"));
    EXPECT_EQ(LANRemoteServer::lastClientVersion(), "3.2");
}

TEST_F(LANRemoteServerTest, AHeadSplitIntoSingleBytesIsAnsweredOnce) {
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(*server->port()));
    const QByteArray request = authorisedGet("/v1/unknown");
    // The head is complete only with the last byte. An answer to a shorter prefix would show up as
    // wrong or extra bytes in the comparison.
    for (char byte : request) {
        client.write(QByteArray(1, byte));
        // Let each byte arrive as a read of its own.
        waitUntil([&] { return client.socket().bytesToWrite() == 0; });
    }
    ASSERT_TRUE(client.waitForClose());
    EXPECT_EQ(client.received(), answerOf(404, "{}"));
}

TEST_F(LANRemoteServerTest, SeveralRequestsInOneWriteGetOneAnswerForTheFirst) {
    // An answer to the ping would add a 200, and one to the third request a second 404. Bytes
    // behind the first request get no reply.
    const QByteArray received =
        exchange(authorisedGet("/v1/first") + "GET /v1/ping HTTP/1.1\r\n\r\n" + authorisedGet("/v1/third"));
    EXPECT_EQ(received, answerOf(404, "{}"));
}

TEST_F(LANRemoteServerTest, ABodyArrivingAfterTheHeadCompletesTheRequest) {
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(*server->port()));
    // Announces 10 bytes and sends 5, so the request stays five short until the second write.
    client.write(
        "POST /v1/other HTTP/1.1\r\nAuthorization: Bearer 123456\r\nContent-Length: 10\r\n\r\n01234");
    // Processed and still waiting for the rest of the body.
    waitUntil([&] { return client.socket().bytesToWrite() == 0 && server->connectionCount() == 1; });
    EXPECT_FALSE(client.isClosed());
    client.write("56789");
    ASSERT_TRUE(client.waitForClose());
    EXPECT_EQ(client.received(), answerOf(404, "{}"));
}

TEST_F(LANRemoteServerTest, APeerClosingHalfwayGetsNothingAndLeavesTheTable) {
    {
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(*server->port()));
        client.write("GET /v1/threads HTTP/1.1\r\nAuthori");
        // The server must have counted the connection first, or the zero at the end could be read
        // before it was ever in the table.
        ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 1; }));
        client.socket().disconnectFromHost();
        ASSERT_TRUE(client.waitForClose());
        EXPECT_TRUE(client.received().isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(LANRemoteServerTest, AnUnusableHeadIsClosedWithoutAnAnswer) {
    // Neither request carries a code, yet no 401 comes back: a head that cannot be parsed is
    // dropped before authorisation.
    for (const QByteArray &request :
         {QByteArray("GARBAGE\r\n\r\n"), QByteArray("GET /\xff HTTP/1.1\r\n\r\n")}) {
        EXPECT_EQ(exchange(request), QByteArray());
    }
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(LANRemoteServerTest, StartTwiceListensOnceAndStopEndsEverything) {
    const quint16 port = *server->port();
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->port(), port);
    RawHttpClient idle;
    ASSERT_TRUE(idle.connectTo(port));
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 1; }));
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->port().has_value());
    // Read without waiting: stop() must have emptied the table by the time it returns.
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_TRUE(idle.waitForClose());
    // Connecting to the old port must now fail, which shows that the listening socket itself is
    // closed.
    RawHttpClient refused;
    EXPECT_FALSE(refused.connectTo(port));
}

} // namespace
