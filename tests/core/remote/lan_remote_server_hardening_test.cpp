/*
 * Runs a real LANRemoteServer on a local port and checks that it sheds malformed, slow or
 * excessive clients without keeping their connections. The fixture starts a fresh server for each
 * test with a 300 ms request deadline in real time, while the lockout after wrong codes follows a
 * clock that the test moves by hand. Its tests send raw bytes through RawHttpClient, look at the
 * answer and wait for the connection table to empty. The last two tests call
 * PairingAttemptThrottle and PairingAuthorization directly, with no server.
 */
#include "remote/http_response.h"
#include "remote/lan_remote_server.h"
#include "remote/pairing_attempt_throttle.h"
#include "remote/pairing_authorization.h"
#include "remote/remote_route_table.h"

#include "support/raw_http_client.h"
#include "support/run_task.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

const QByteArray code = "654321";
// Built with HTTPResponse::response, so these tests check which answer is sent; the exact bytes
// are pinned where that function is tested.
const QByteArray unauthorised = HTTPResponse::response(401, "{}");
const QByteArray notFound = HTTPResponse::response(404, "{}");

class LANRemoteServerHardening : public testing::Test {
protected:
    void SetUp() override {
        LANRemoteServer::Options options;
        options.advertise = false;
        // Keeps the tests that wait for the deadline short. It runs in real time: the idle tests
        // never move now and still see their connections closed.
        options.limits.requestTimeoutMs = 300;
        // Reads now at each call, so a test lets a lockout expire by adding to now.
        options.clock = [this] { return now; };
        server = std::make_unique<LANRemoteServer>(
            RemoteRouteServices{.pairingCode = QString::fromUtf8(code)}, options);
        // A fatal failure in SetUp makes googletest skip the test body, so port() is not
        // dereferenced without a running server.
        ASSERT_TRUE(server->start());
    }

    quint16 port() const { return *server->port(); }
    QByteArray exchange(const QByteArray &request) { return RawHttpClient::exchange(port(), request); }
    // The client can see its close before the server has dropped the entry, so this waits for zero
    // rather than reading the count once.
    bool tableEmpties() {
        return waitUntil([this] { return server->connectionCount() == 0; });
    }

    // In milliseconds. Declared before server because members are destroyed in reverse order: the
    // clock lambda held by the server still finds a valid now while the server is torn down.
    qint64 now = 1'000'000;
    std::unique_ptr<LANRemoteServer> server;
};

TEST_F(LANRemoteServerHardening, HeadsThatNeedNoBodyAreAnsweredBeforeAnyOfIt) {
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray expected;
    };
    // Each announces a body near the limit and sends none of it: the answer must not wait for it.
    const Case cases[] = {
        {"WrongCode",
         "POST /v1/send HTTP/1.1\r\nAuthorization: Bearer 000000\r\nContent-Length: 30000000\r\n\r\n",
         unauthorised},
        // The ping needs no code and uses no body, so nobody can make the server hold one.
        {"PingWithoutCode", "POST /v1/ping HTTP/1.1\r\nContent-Length: 33554431\r\n\r\n",
         HTTPResponse::response(200, RemoteRouteTable::pingBody())},
    };
    for (const Case &c : cases) {
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(port())) << c.name;
        client.write(c.head);
        // Waits for the size of the expected answer, not for the close: at this point not one byte
        // of the announced body has been sent.
        ASSERT_TRUE(client.waitForBytes(c.expected.size())) << c.name;
        EXPECT_EQ(client.received(), c.expected) << c.name;
        // The rest of the body is read and dropped until the peer closes.
        client.write(QByteArray(256 * 1024, 'x'));
        // Unlike abort(), this still sends the queued bytes before the connection closes, so the
        // server really has them to drop.
        client.socket().disconnectFromHost();
        EXPECT_TRUE(client.waitForClose()) << c.name;
        EXPECT_TRUE(tableEmpties()) << c.name;
    }
}

TEST_F(LANRemoteServerHardening, OversizedHeadsAndBodiesAreRefusedWithClose) {
    const QByteArray tooLargeHead = HTTPResponse::response(431, "{}");
    const QByteArray tooLargeBody = HTTPResponse::response(413, "{}");
    const QByteArray auth = "Authorization: Bearer " + code + "\r\n";
    struct Case {
        const char *name;
        QByteArray request;
        QByteArray expected;
    };
    // HeadWithoutEnd never sends a blank line, so its 431 must come from the bytes gathered so
    // far. In CompleteHeadTooLong the X value alone is 16 * 1024 = 16384 bytes, and the request
    // line and header name push the head past that. Neither carries a code, yet the answer is 431
    // and not 401.
    const Case cases[] = {
        {"HeadWithoutEnd", "GET /v1/threads HTTP/1.1\r\nX: " + QByteArray(17 * 1024, 'a'), tooLargeHead},
        {"CompleteHeadTooLong", "GET /v1/threads HTTP/1.1\r\nX: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n",
         tooLargeHead},
        {"BodyOverLimit", "POST /v1/send HTTP/1.1\r\n" + auth + "Content-Length: 33554433\r\n\r\n",
         tooLargeBody},
        {"LengthOverflows",
         "POST /v1/send HTTP/1.1\r\n" + auth + "Content-Length: 99999999999999999999999\r\n\r\n",
         tooLargeBody},
        // Size limits come before the code is looked at: no attempt is spent on them.
        {"BodyOverLimitUnauthorised", "POST /v1/send HTTP/1.1\r\nContent-Length: 40000000\r\n\r\n",
         tooLargeBody},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exchange(c.request), c.expected) << c.name;
    }
    // Three of the rows came without a code. Had one of them counted as a failed attempt, this
    // peer would be tracked here.
    EXPECT_EQ(server->throttle().trackedPeers(), 0);
    // A body at the limit's scale still arrives whole.
    const QByteArray body(8 * 1024 * 1024, 'b');
    // The 404 shows that all 8388608 bytes were accepted and the request went on to routing, since
    // /v1/other has no route.
    EXPECT_EQ(exchange("POST /v1/other HTTP/1.1\r\n" + auth +
                       "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body),
              notFound);
    EXPECT_TRUE(tableEmpties());
}

TEST_F(LANRemoteServerHardening, ABodyWhoseEndCannotBeToldIsRefused) {
    const QByteArray badRequest = HTTPResponse::response(400, "{}");
    // Carries the right code, so that a refusal is about the length of the body and a 401 cannot
    // hide it.
    const QByteArray head = "POST /v1/other HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n";
    struct Case {
        const char *name;
        QByteArray request;
        QByteArray expected;
    };
    // With lengths 2 and 40 the body would end after {} or 38 bytes later, and a chunked body
    // carries its sizes inside itself. The server answers 400 rather than picking one reading,
    // even when a Content-Length stands beside the chunked header.
    const Case cases[] = {
        {"LengthsDisagree", head + "Content-Length: 2\r\ncontent-length: 40\r\n\r\n{}", badRequest},
        {"Chunked", head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", badRequest},
        {"ChunkedWithLength", head + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}", badRequest},
        // The same length twice says one thing.
        {"SameLengthTwice", head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", notFound},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exchange(c.request), c.expected) << c.name;
    }
    EXPECT_TRUE(tableEmpties());
}

TEST_F(LANRemoteServerHardening, IdleConnectionsAreClosedAndLeaveTheTable) {
    // One client sends nothing and the other a request line with no blank line after it, so both
    // still owe a head when the 300 ms run out. Neither gets an answer, just the close.
    RawHttpClient silent;
    RawHttpClient halfHead;
    ASSERT_TRUE(silent.connectTo(port()));
    ASSERT_TRUE(halfHead.connectTo(port()));
    halfHead.write("GET /v1/ping HTTP/1.1\r\n");
    EXPECT_TRUE(silent.waitForClose());
    EXPECT_TRUE(halfHead.waitForClose());
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_TRUE(halfHead.received().isEmpty());
    EXPECT_TRUE(tableEmpties());
}

TEST_F(LANRemoteServerHardening, ARequestDrippedAByteAtATimeIsClosedAtItsDeadline) {
    struct Case {
        const char *name;
        // Sent at once, then the drip a byte at a time.
        QByteArray start;
        QByteArray drip;
    };
    // At one byte every 20 ms these 4096 bytes would take about 82 seconds, far beyond the 300 ms
    // deadline, so the drip does not run out before the server should close.
    const QByteArray padding = "X-Padding: " + QByteArray(4096, 'p');
    const Case cases[] = {
        {"HeadWithoutCode", {}, "GET /v1/threads HTTP/1.1\r\n" + padding},
        {"HeadWithCode", {}, "GET /v1/threads HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n" + padding},
        // A short body is allowed next to nothing beyond the request's deadline.
        {"BodyWithCode",
         "POST /v1/other HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\nContent-Length: 4096\r\n\r\n",
         QByteArray(4096, 'b')},
    };
    for (const Case &c : cases) {
        RawHttpClient dripping;
        ASSERT_TRUE(dripping.connectTo(port())) << c.name;
        dripping.write(c.start);
        qsizetype sent = 0;
        // Each byte comes well inside the deadline, so only a deadline that arriving bytes
        // do not move ends the connection.
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] {
            // The timer can fire again after the last byte or after the server has closed, so both
            // are checked before each write.
            if (sent < c.drip.size() && dripping.socket().state() == QAbstractSocket::ConnectedState) {
                dripping.write(c.drip.mid(sent++, 1));
            }
        });
        drip.start(20);
        EXPECT_TRUE(dripping.waitForClose()) << c.name;
        drip.stop();
        // Bytes left over show that the server cut the connection at its deadline. In the body
        // row, sending all 4096 would have completed the request and earned an answer.
        EXPECT_LT(sent, c.drip.size()) << c.name;
        EXPECT_TRUE(dripping.received().isEmpty()) << c.name;
        EXPECT_TRUE(tableEmpties()) << c.name;
    }
}

TEST_F(LANRemoteServerHardening, EveryWayAConnectionEndsEmptiesTheTable) {
    // Answered.
    EXPECT_EQ(exchange("GET /v1/x HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n\r\n"), notFound);
    // Reset by the peer in the middle of its head.
    {
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(port()));
        client.write("GET /v1/thr");
        // Without this wait the reset could come before the server has accepted the connection,
        // and the empty table below would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 1; }));
        client.socket().abort();
    }
    EXPECT_TRUE(tableEmpties());
    // Refused early, peer gone before reading the answer.
    {
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(port()));
        client.write("GET /v1/x HTTP/1.1\r\nX: " + QByteArray(20 * 1024, 'z'));
        client.socket().abort();
    }
    EXPECT_TRUE(tableEmpties());
    // Many at once, each ending differently.
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    // Ten clients of each kind: a full ping that is answered, a head left unfinished, and silence.
    // The last two kinds end by the deadline.
    for (int i = 0; i < 30; ++i) {
        auto client = std::make_unique<RawHttpClient>();
        ASSERT_TRUE(client->connectTo(port()));
        if (i % 3 == 0) {
            client->write("GET /v1/ping HTTP/1.1\r\n\r\n");
        } else if (i % 3 == 1) {
            client->write("GET /v1/ping HTTP/1.1\r\n");
        }
        clients.push_back(std::move(client));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto &client) { return client->isClosed(); });
    }));
    EXPECT_TRUE(tableEmpties());
}

TEST_F(LANRemoteServerHardening, RepeatedWrongCodesLockThatAddressOutButNotOthers) {
    const QByteArray wrong = "GET /v1/x HTTP/1.1\r\nAuthorization: Bearer 111111\r\n\r\n";
    const QByteArray right = "GET /v1/x HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n\r\n";
    // The failure that starts the lock, number freeFailures, gets the same 401 as those before it.
    // The clock stands still here, so the lock cannot expire until the test moves now.
    for (int i = 0; i < PairingAttemptThrottle::freeFailures; ++i) {
        EXPECT_EQ(exchange(wrong), unauthorised);
    }
    // Locked: even the right code is refused unchecked.
    EXPECT_EQ(exchange(right), unauthorised);
    // Another peer is not slowed.
    RawHttpClient other(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.connectTo(port()));
    other.write(right);
    ASSERT_TRUE(other.waitForClose());
    EXPECT_EQ(other.received(), notFound);
    // The ping needs no code and is never locked.
    EXPECT_TRUE(exchange("GET /v1/ping HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
    // Once the delay has passed the right code works and clears the record.
    now += PairingAttemptThrottle::firstDelayMs;
    EXPECT_EQ(exchange(right), notFound);
    EXPECT_EQ(server->throttle().trackedPeers(), 0);
}

TEST_F(LANRemoteServerHardening, RunningOutOfDescriptorsOnlyPausesAccepting) {
    // A peer holding many connections while this process has no descriptor left.
    QProcess holder;
    // Started before the limit is lowered, because starting a process takes descriptors for its
    // pipes, and the child then keeps its own limit. It blocks at each readline, so the two writes
    // below decide when it opens and drops its 40 connections.
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import socket, sys\n"
                                 "sys.stdin.readline()\n"
                                 "held = [socket.create_connection(('127.0.0.1', %1)) for _ in range(40)]\n"
                                 "print('opened', flush=True)\n"
                                 "sys.stdin.readline()\n"
                                 "for s in held: s.close()\n"
                                 "print('closed', flush=True)\n")
                      .arg(port())});
    ASSERT_TRUE(holder.waitForStarted());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Only the soft limit goes down. The hard limit stays, so the saved value can be put back
    // without extra privileges.
    lowered.rlim_cur =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() + 4;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    holder.write("go\n");
    // Stored and asserted later: a fatal assertion returns at once and would leave the lowered
    // limit in force for the rest of the process. The child can finish connecting although the
    // server accepts only a few, because the kernel completes connections that wait in the listen
    // queue.
    const bool opened = waitUntil([&] { return holder.readAllStandardOutput().contains("opened"); }, 20'000);
    // The few descriptors left are taken; the rest of the connections wait in the listen queue.
    waitUntil([&] { return server->connectionCount() >= 2; }, 5'000);
    holder.write("close\n");
    const bool closed = waitUntil([&] { return holder.readAllStandardOutput().contains("closed"); }, 20'000);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(closed);
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_TRUE(server->isRunning());
    // A new connection is accepted and answered, so the pause ended once descriptors were free
    // again.
    EXPECT_TRUE(exchange("GET /v1/ping HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(tableEmpties());
}

TEST(PairingAttemptThrottle, TheDelayDoublesWithEveryFailureAfterTheFreeOnesUpToALimit) {
    qint64 now = 0;
    PairingAttemptThrottle throttle([&now] { return now; });
    const QHostAddress peer(QStringLiteral("192.168.1.20"));
    const QHostAddress mappedPeer(QStringLiteral("::ffff:192.168.1.20"));
    // Stops one short of freeFailures, so the first failure of the next loop is the one that
    // locks.
    for (int i = 1; i < PairingAttemptThrottle::freeFailures; ++i) {
        throttle.recordFailure(peer);
        EXPECT_FALSE(throttle.isLockedOut(peer)) << i;
    }
    qint64 expectedDelay = PairingAttemptThrottle::firstDelayMs;
    // With d for firstDelayMs, the locks last d, 2d, 4d and so on until longestDelayMs caps them.
    // Each still holds 1 ms before its end and is over exactly at it. Failures alternate between
    // the IPv4 address and its IPv6-mapped form, and the checks use both, so the two must share
    // one record.
    for (int extra = 0; extra < 12; ++extra) {
        throttle.recordFailure(extra % 2 ? mappedPeer : peer);
        now += expectedDelay - 1;
        EXPECT_TRUE(throttle.isLockedOut(mappedPeer)) << extra;
        now += 1;
        EXPECT_FALSE(throttle.isLockedOut(peer)) << extra;
        expectedDelay = std::min(expectedDelay * 2, PairingAttemptThrottle::longestDelayMs);
    }
    // An IPv6 host picks freely inside its /64, so its neighbours there share its count;
    // a phone that has shown the code is not locked out by them, and its success does not
    // clear their count. Link-local addresses all share fe80::/64.
    struct Neighbours {
        const char *attacker;
        const char *rotated;
        const char *phone;
    };
    for (const Neighbours &pair :
         {Neighbours{"fd00:1:2:3::a", "fd00:1:2:3:ffff::b", "fd00:1:2:3::c"},
          Neighbours{"fe80::1c2d:3e4f:5a6b:7c8d", "fe80::1c2d:3e4f:5a6b:1", "fe80::aa:bb:cc:dd"}}) {
        const QHostAddress attacker{QString::fromLatin1(pair.attacker)};
        const QHostAddress rotated{QString::fromLatin1(pair.rotated)};
        const QHostAddress phone{QString::fromLatin1(pair.phone)};
        // The success comes before this round's failures from the /64, so the phone is already
        // exempt when the shared count reaches the lock.
        throttle.recordSuccess(phone);
        // The failures are split between the two addresses, so it takes a shared count to lock
        // both of them.
        for (int i = 0; i < PairingAttemptThrottle::freeFailures; ++i) {
            throttle.recordFailure(i % 2 ? attacker : rotated);
        }
        EXPECT_TRUE(throttle.isLockedOut(attacker)) << pair.attacker;
        EXPECT_TRUE(throttle.isLockedOut(rotated)) << pair.rotated;
        EXPECT_FALSE(throttle.isLockedOut(phone)) << pair.phone;
        // Differs in the fourth group, so it lies in another /64 and has no failures against it.
        EXPECT_FALSE(throttle.isLockedOut(QHostAddress(QStringLiteral("fd00:1:2:4::a"))));
        throttle.recordSuccess(phone);
        EXPECT_TRUE(throttle.isLockedOut(attacker)) << pair.attacker;
        // A failure of its own ends the exemption.
        throttle.recordFailure(phone);
        EXPECT_TRUE(throttle.isLockedOut(phone)) << pair.phone;
        // No lock lasts longer than this, so those of this round are over before the next pair
        // starts.
        now += PairingAttemptThrottle::longestDelayMs;
    }
}

TEST(PairingAuthorization, OnlyTheExactBearerFormMatches) {
    struct Case {
        std::optional<QString> header;
        bool authorised;
    };
    // The header must be Bearer, one space and the code, matched as a whole and with letter case.
    // A code one character too short or too long fails, so a match on a common prefix is not
    // enough.
    const Case cases[] = {
        {QStringLiteral("Bearer 0a1b2c"), true},
        {std::nullopt, false},
        {QStringLiteral("bearer 0a1b2c"), false},
        {QStringLiteral("Bearer 0A1B2C"), false},
        {QStringLiteral("0a1b2c"), false},
        {QStringLiteral("Bearer  0a1b2c"), false},
        {QStringLiteral("Bearer 0a1b2"), false},
        {QStringLiteral("Bearer 0a1b2c0"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("Bearer\t0a1b2c"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PairingAuthorization::isAuthorized(c.header, QStringLiteral("0a1b2c")), c.authorised)
            << c.header.value_or(QStringLiteral("<none>")).toStdString();
    }
    EXPECT_TRUE(PairingAuthorization::constantTimeEquals("", ""));
    EXPECT_FALSE(PairingAuthorization::constantTimeEquals("abc", ""));
    EXPECT_FALSE(PairingAuthorization::constantTimeEquals("", "abc"));
}

} // namespace
