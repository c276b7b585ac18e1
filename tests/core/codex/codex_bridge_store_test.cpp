/*
 * Runs one idea through the store, the bridge and a real child process, then checks both the
 * capture held by the store and the delivery attempt written to disk. A shared helper makes two
 * command calls in a fixed order, first the thread listing and then the queue command. The tests
 * prepare the second call and read the results that the helper copied out.
 */
#include "bridge_fixture.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The store over a real file, queueing through the real bridge, runner and launcher into the fake `codex`.
struct QueuedThroughCodex {
    std::optional<CaptureItem> capture;
    QList<DeliveryAttempt> attempts;
};

// The caller sets up call 2 beforehand; this helper supplies call 1. The temporary folder and
// settings vanish on return, so the result holds copies and no reference into the store.
QueuedThroughCodex queueIdea(FakeCodex &codex, const QString &idea) {
    QTemporaryDir dir;
    TempSettings settings;
    const QString storePath = dir.filePath(QStringLiteral("Pebblewright.store"));
    // The listing is bound to the first call only, so the queue command does not print it as well.
    codex.setStdout(codexListingOfOneTask(taskId), 1);
    auto context = LarkspurPersistence::openContainer(storePath);
    EXPECT_TRUE(context);
    auto created = LarkspurStore::create(std::move(*context), std::make_shared<CodexBridge>(bridgeFor(codex)),
                                         settings.defaults(), LarkspurStore::Options{});
    EXPECT_TRUE(created);
    LarkspurStore &store = **created;

    // The order matters: the refresh uses up call 1 and loads the listing that names taskId, then
    // target and text are set, and queueCurrent makes call 2 from them.
    runTask(store.refreshThreads());
    store.setTarget(taskId);
    store.setDraftText(idea);
    runTask(store.queueCurrent());

    QueuedThroughCodex result;
    for (const CaptureItem &item : store.captures()) {
        if (item.text == idea) {
            result.capture = item;
        }
    }
    // Attempts are read through a second container on the same file, which proves they were saved
    // and not merely held in memory.
    result.attempts = (*LarkspurPersistence::openContainer(storePath))->fetchDeliveryAttempts().value();
    return result;
}

} // namespace

TEST(CodexBridgeWithStore, QueuesAnIdeaEndToEnd) {
    FakeCodex codex;
    const QString idea = QStringLiteral("- fix the bug\n- add a test");
    const QueuedThroughCodex queued = queueIdea(codex, idea);

    // This must stop the test on failure, because the arguments of call 2 are read next.
    ASSERT_EQ(codex.calls(), 2);
    EXPECT_EQ(codex.arguments(2), (QStringList{QStringLiteral("queue"), QStringLiteral("--thread=") + taskId,
                                               QStringLiteral("--message=") + idea}));
    ASSERT_TRUE(queued.capture);
    EXPECT_EQ(queued.capture->status, CaptureStatus::queued);
    EXPECT_EQ(queued.capture->targetThreadID, taskId);
    EXPECT_EQ(queued.capture->lastError, std::nullopt);
    ASSERT_EQ(queued.attempts.size(), 1);
    EXPECT_EQ(queued.attempts[0].captureID, queued.capture->id);
    EXPECT_EQ(queued.attempts[0].method, QStringLiteral("codex-cli"));
    EXPECT_EQ(queued.attempts[0].exitCode, 0);
    EXPECT_EQ(queued.attempts[0].errorSummary, std::nullopt);
}

TEST(CodexBridgeWithStore, RecordsARefusedDeliveryWithItsDiagnostic) {
    FakeCodex codex;
    // The trailing 2 limits the failure to the queue command; the listing before it still
    // succeeds.
    codex.setExitCode(1, 2);
    codex.setStderr("Error: thread 6F9619FF not found\n", 2);
    const QueuedThroughCodex queued = queueIdea(codex, QStringLiteral("Ship it"));

    const QString diagnostic = rawValue(QueueDeliveryDiagnostic::targetUnavailable);
    ASSERT_TRUE(queued.capture);
    EXPECT_EQ(queued.capture->status, CaptureStatus::failed);
    // The capture and the attempt both store the diagnostic sentence, not the command's raw error
    // output.
    EXPECT_EQ(queued.capture->lastError, diagnostic);
    ASSERT_EQ(queued.attempts.size(), 1);
    EXPECT_EQ(queued.attempts[0].exitCode, 1);
    EXPECT_EQ(queued.attempts[0].errorSummary, diagnostic);
}
