/*
 * Checks that the first start becomes the primary instance on a local socket and that later starts
 * hand it their arguments. Other cases cover a stale socket file, a primary that is too busy to
 * answer, and a peer that sends nonsense. The primary lives on the test thread and receives
 * through its event loop, so whether the test waits or blocks decides if it is being served.
 */
#include "platform/single_instance.h"

#include "support/run_task.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A second start runs in another process; here a thread stands in for it, as
// the first instance must keep serving its event loop meanwhile.
SingleInstance::Role claimFromAnotherStart(const QString &socketPath, const QStringList &arguments) {
    // The second instance is created inside the thread, since Qt's socket objects belong to the
    // thread that makes them. The arguments are captured by value, so the thread shares no
    // references with the caller.
    auto result = std::async(std::launch::async, [socketPath, arguments] {
        SingleInstance second(socketPath);
        return second.claim(arguments, 2000);
    });
    // Polling with a zero timeout keeps this thread free for the first instance's events. Calling
    // get() straight away would block the very thread that has to answer.
    waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
    QTemporaryDir runtime;
    const QString socketPath = runtime.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(socketPath);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    ASSERT_EQ(first.claim({QStringLiteral("pebblewright")}), SingleInstance::Role::primary);

    // Accented letters and a space show that arguments arrive unchanged and are not split again.
    const QStringList arguments{QStringLiteral("pebblewright"), QStringLiteral("-inbox"),
                                QStringLiteral("é ü")};
    EXPECT_EQ(claimFromAnotherStart(socketPath, arguments), SingleInstance::Role::handedOver);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver) {
    QTemporaryDir runtime;
    const QString socketPath = runtime.filePath(QStringLiteral("instance.socket"));
    {
        // A socket file whose owner is gone: bound, never listening, closed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed first because the path is copied without its terminator; the remaining zeros end
        // it.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        // Closing a Unix socket does not remove its file, which is how a crash leaves one behind.
        ASSERT_TRUE(QFile::exists(socketPath));
    }

    SingleInstance first(socketPath);
    EXPECT_EQ(first.claim({}, 200), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    // Being primary is not enough: a further start has to reach the new socket.
    EXPECT_EQ(claimFromAnotherStart(socketPath, {QStringLiteral("-panel")}),
              SingleInstance::Role::handedOver);
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

TEST(SingleInstance, ABusyFirstInstanceKeepsItsSocketAndGetsTheArgumentsLater) {
    QTemporaryDir runtime;
    const QString socketPath = runtime.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(socketPath);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);

    // The first instance does not serve its event loop while the second one starts.
    auto second = std::async(std::launch::async, [socketPath] {
        SingleInstance other(socketPath);
        return other.claim({QStringLiteral("-inbox")}, 200);
    });
    // get() blocks the test thread, so the first instance handles no events until the second has
    // finished. The handover must therefore count as done without any answer from the primary.
    EXPECT_EQ(second.get(), SingleInstance::Role::handedOver);
    // Silence must not be mistaken for a dead owner, or the second start would take over the
    // socket as in the crash case.
    EXPECT_TRUE(QFile::exists(socketPath));
    // Once events run again, the waiting message is read and its arguments are delivered.
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("-inbox")});
}

TEST(SingleInstance, GarbageFromAPeerIsDroppedAndServingGoesOn) {
    QTemporaryDir runtime;
    const QString socketPath = runtime.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(socketPath);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);

    QLocalSocket peer;
    peer.connectToServer(socketPath);
    ASSERT_TRUE(peer.waitForConnected(30000));
    peer.write("{not json\n");
    peer.flush();
    // The disconnect is the sign that the bad line was processed; checking the count before it
    // would prove nothing.
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.count(), 0);

    EXPECT_EQ(claimFromAnotherStart(socketPath, {QStringLiteral("-settings")}),
              SingleInstance::Role::handedOver);
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

} // namespace
