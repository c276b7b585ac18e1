/*
 * Checks what the notifier sends to a notification server on the session bus, and how it judges
 * whether notifications are available. A fake server is given its capabilities at construction and
 * keeps what it receives. Posting is asynchronous, so the tests wait for the expected number of
 * notifications before they look at one.
 */
#include "platform/freedesktop_notifier.h"

#include "support/fake_notification_server.h"
#include "support/run_task.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

class FreedesktopNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        }
    }
};

TEST_F(FreedesktopNotifierTest, PostsEachNotificationAsANewOneInOrderWithoutSound) {
    FakeNotificationServer server({QStringLiteral("body")});
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    notifier.post({QStringLiteral("A"), QStringLiteral("Brisklet"), QStringLiteral("first <b> & co")});
    notifier.post({QStringLiteral("B"), QStringLiteral("Brisklet"), QStringLiteral("second")});
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[0].summary, QStringLiteral("Brisklet"));
    // Without body-markup the server shows text as it is: nothing to escape.
    EXPECT_EQ(server.received[0].body, QStringLiteral("first <b> & co"));
    EXPECT_EQ(server.received[1].body, QStringLiteral("second"));
    for (const auto &received : server.received) {
        // An id of 0 asks the server for a new notification, so the second post does not overwrite
        // the first.
        EXPECT_EQ(received.replacesId, 0u);
        EXPECT_EQ(received.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
    }
}

TEST_F(FreedesktopNotifierTest, EscapesTheBodyForAServerThatReadsMarkup) {
    FakeNotificationServer server({QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    notifier.post(
        {QStringLiteral("A"), QStringLiteral("Brisklet"), QStringLiteral("Codex 在 <i>x</i>&y 跑完了一轮")});
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    // Each special character is escaped once: "<i>" becomes "&lt;i&gt;" and "&y" becomes "&amp;y".
    // Escaping ampersands after the angle brackets would spoil the result, giving "&amp;lt;".
    EXPECT_EQ(server.received[0].body, QStringLiteral("Codex 在 &lt;i&gt;x&lt;/i&gt;&amp;y 跑完了一轮"));
}

TEST_F(FreedesktopNotifierTest, AuthorisedExactlyWhenTheServiceAnswers) {
    {
        // No capabilities are offered, yet authorisation succeeds: an answer is what counts. The
        // scope ends the server before the second notifier asks.
        FakeNotificationServer server({});
        ASSERT_TRUE(server.isRegistered());
        FreedesktopNotifier notifier;
        EXPECT_TRUE(runTask(notifier.requestAuthorization()));
    }
    FreedesktopNotifier notifier;
    EXPECT_FALSE(runTask(notifier.requestAuthorization()));
}

} // namespace
