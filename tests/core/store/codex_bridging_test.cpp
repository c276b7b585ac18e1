/*
 * Checks three parts of the Codex bridge: the default image form of queue, the fake bridge that
 * holds calls open until a test completes them, and the fixed texts of the bridge errors. The
 * first two drive coroutines without a real Codex process, one through runTask and the other by
 * completing the pending call by hand.
 */
#include "codex/codex_bridge_error.h"
#include "codex/codex_bridging.h"

#include "support/fake_codex_bridge.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// A conformer that provides only the two required operations.
class TextOnlyBridge : public CodexBridging {
public:
    QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() override {
        co_return QList<WorkContextItem>{};
    }
    // The recorded text shows which arguments arrived, and the distinctive failure lets a test see
    // that the outcome is passed on unchanged. Overriding this overload hides the other queue
    // forms of the base class, so the using declaration below is needed to call them on this type.
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId) override {
        calls << message + QLatin1Char('|') + threadId;
        co_return QueueDeliveryOutcome::failed(3, QStringLiteral("Codex could not be launched."));
    }
    using CodexBridging::queue;
    QStringList calls;
};

} // namespace

TEST(CodexBridgingTest, ImageFormDefaultsToTheTextForm) {
    TextOnlyBridge bridge;
    // Calling through the base class reaches its image overload, which this type does not
    // override. That default drops the image paths and forwards message and thread, hence the
    // single entry "hi|T".
    CodexBridging &seam = bridge;
    const auto outcome =
        runTask(seam.queue(QStringLiteral("hi"), QStringLiteral("T"), {QStringLiteral("/a.png")}));
    EXPECT_EQ(outcome, QueueDeliveryOutcome::failed(3, QStringLiteral("Codex could not be launched.")));
    EXPECT_EQ(bridge.calls, QStringList{QStringLiteral("hi|T")});
}

TEST(CodexBridgingTest, FakeWaitsUntilTheTestCompletesTheCall) {
    FakeCodexBridge fake;
    std::optional<QueueDeliveryOutcome> received;
    const QStringList images{QStringLiteral("/x.png")};
    // The coroutine takes its state as parameters: a lambda's captures die with the closure.
    auto call = [](CodexBridging &bridge, QStringList paths,
                   std::optional<QueueDeliveryOutcome> &out) -> QCoro::Task<void> {
        out = co_await bridge.queue(QStringLiteral("m"), QStringLiteral("t"), paths);
    };
    // QCoro tasks start at once, so the body has already run up to its co_await when this returns.
    // The fake and the result variable are passed by reference and must outlive the coroutine.
    auto task = call(fake, images, received);
    EXPECT_FALSE(received.has_value());
    EXPECT_EQ(fake.pendingQueues(), 1);
    EXPECT_EQ(fake.queueCalls().front().imagePaths, QStringList{QStringLiteral("/x.png")});
    // The waiting coroutine resumes inside this call, since the result is expected on the next
    // line without an event loop in between. The later call returns false because nothing is
    // pending any more.
    EXPECT_TRUE(fake.completeQueue(QueueDeliveryOutcome::queued(0)));
    EXPECT_EQ(received, QueueDeliveryOutcome::queued(0));
    EXPECT_FALSE(fake.completeQueue(QueueDeliveryOutcome::queued(0)));
}

TEST(CodexBridgeErrorTest, DescriptionsAreFixedEnglish) {
    struct Case {
        CodexBridgeError error;
        QString description;
    };
    // A process failure without an exit code shows the message alone, while any code, even a
    // negative one, adds the prefix. For timeouts the argument names the operation and becomes the
    // start of the sentence.
    const Case cases[] = {
        {CodexBridgeError::processFailed(std::nullopt, QStringLiteral("boom")), QStringLiteral("boom")},
        {CodexBridgeError::processFailed(2, QStringLiteral("boom")),
         QStringLiteral("Codex exited with code 2: boom")},
        {CodexBridgeError::processFailed(-1, QStringLiteral("x")),
         QStringLiteral("Codex exited with code -1: x")},
        {CodexBridgeError::timedOut(QStringLiteral("Listing Codex tasks")),
         QStringLiteral("Listing Codex tasks timed out.")},
        {CodexBridgeError::rpc(-32600, QStringLiteral("bad")),
         QStringLiteral("Codex app-server error -32600: bad")},
        {CodexBridgeError::executableNotFound(),
         QStringLiteral("The Codex command-line tool could not be found.")},
        {CodexBridgeError::invalidResponse(),
         QStringLiteral("Codex returned an invalid app-server response.")},
        {CodexBridgeError::repeatedCursor(), QStringLiteral("Codex returned a repeated pagination cursor.")},
        {CodexBridgeError::tooManyPages(),
         QStringLiteral("Codex returned more task pages than the client can safely process.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
    }
    // "%1" in a message must not be re-substituted.
    EXPECT_EQ(CodexBridgeError::rpc(1, QStringLiteral("%1 %2")).description(),
              QStringLiteral("Codex app-server error 1: %1 %2"));
    // No exit code and exit code 0 are different values, so the code must not be stored as a plain
    // number defaulting to 0.
    EXPECT_NE(CodexBridgeError::processFailed(std::nullopt, QStringLiteral("x")),
              CodexBridgeError::processFailed(0, QStringLiteral("x")));
    EXPECT_EQ(CodexBridgeError::timedOut(QStringLiteral("a")),
              CodexBridgeError::timedOut(QStringLiteral("a")));
}
