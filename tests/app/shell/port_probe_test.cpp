/*
 * Checks the TCP port probe against real loopback sockets: a listening port, one just closed, and
 * a listening one asked about with a negative limit.
 */
#include "shell/port_probe.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(PortProbe, ListenerIsReachable) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(PortProbe::isOpen(QStringLiteral("127.0.0.1"), server.serverPort(), 0.4));
}

TEST(PortProbe, RefusedConnectionAnswersFalseWithoutWaitingOutTheLimit) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    // Closing only after the port was read leaves a number that nobody listens on, so connecting
    // to it is refused.
    server.close();

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(PortProbe::isOpen(QStringLiteral("127.0.0.1"), port, 30.0));
    EXPECT_LT(elapsed.elapsed(), 10000); // a refusal ends the wait, not the 30 s limit
}

TEST(PortProbe, UnusableLimitAnswersFalse) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The server is listening, so only the limit can make the answer false.
    EXPECT_FALSE(PortProbe::isOpen(QStringLiteral("127.0.0.1"), server.serverPort(), -1.0));
}

} // namespace
