/*
 * Takes one idea through a failed queue from the capture panel and a successful retry from the
 * inbox list, then presses the panel's queue key again. The two windows meet in the shared store:
 * the retry changes the capture there, and the panel has to drop the same text from its editor.
 * Deliveries run as real processes, so the steps wait for store state before asserting. The number
 * of `queue` processes started is the measure of double delivery.
 */
#include "capture_panel_fixture.h"

#include "app/inbox/quiet_inbox_services.h"

#include "codex/codex_bridge.h"
#include "inbox/capture_row_delegate.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_presentation.h"
#include "inbox/inbox_view.h"
#include "process/foundation_process_runner.h"
#include "shell/window_controllers.h"
#include "support/fake_codex.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>

namespace {

// The panel and the inbox over one store that delivers through the real bridge, runner and
// launcher into the stand-in `codex`.
class CapturePanelRetryTest : public CapturePanelTest {
protected:
    FakeCodex codex;

    // Replaces the base set-up without calling it, so the inherited fake `bridge` is not behind
    // this store: listings come from what `codex` is told to print, not from refreshWith().
    void SetUp() override {
        auto context = LarkspurPersistence::openContainer(dir.filePath(QStringLiteral("Pebblewright.store")));
        ASSERT_TRUE(context.has_value());
        ProcessRunnerTimings timings;
        timings.terminationGrace = 1.0;
        const QString executable = codex.executable();
        auto codexBridge = std::make_shared<CodexBridge>(
            std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH), timings),
            [executable] { return std::expected<QString, CodexBridgeError>(executable); }, 10.0, 10.0);
        LarkspurStore::Options options;
        options.draftDebounce = std::chrono::milliseconds(20);
        auto created = LarkspurStore::create(std::move(*context), codexBridge, settings.defaults(), options);
        ASSERT_TRUE(created.has_value());
        store = std::move(*created);
    }

    // Counts the processes whose first argument is `queue`, with calls numbered from 1. Listing,
    // queue, queue gives 2.
    int queueCalls() const {
        int count = 0;
        for (int call = 1; call <= codex.calls(); ++call) {
            count += codex.arguments(call).value(0) == QStringLiteral("queue") ? 1 : 0;
        }
        return count;
    }

    QList<CaptureItem> capturesWithText(const QString &text) const {
        QList<CaptureItem> found;
        for (const CaptureItem &item : store->captures()) {
            if (item.text == text) {
                found.append(item);
            }
        }
        return found;
    }
};

} // namespace

// A queue that failed from the panel and was retried from the inbox is delivered once: the panel
// no longer offers its text as unsent, so its queue key sends nothing more.
TEST_F(CapturePanelRetryTest, AnIdeaRetriedFromTheInboxIsNotOfferedAgainByThePanel) {
    const QString text = QStringLiteral("retry double");
    // Call 1 is the listing, call 2 the panel's queue, which fails, and call 3 the inbox's retry,
    // for which no failure is set.
    codex.setStdout(codexListingOfOneTask(taskA), 1);
    codex.setExitCode(1, 2);
    codex.setStderr("permission denied\n", 2);
    runTask(store->refreshThreads());
    store->setTarget(taskA);

    reduceMotion = true;
    auto controller = makeController();
    NativeTextEditor *editor = controller->view()->editor();
    const auto openThePanel = [&] {
        return waitForAnimationsToEnd(*controller) && showSettled(*controller) &&
               waitUntil([&] { return QApplication::focusWidget() == editor; });
    };
    const auto pressQueueAndWait = [&] {
        // The spy exists before the key press so that a notification sent during it counts.
        // Waiting for isQueueing() alone would not do: the last press has an empty draft and
        // starts no delivery, so it is false from the beginning.
        QSignalSpy notified(store.get(), &LarkspurStore::notificationChanged);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
        return waitUntil([&] { return !notified.isEmpty() && !store->isQueueing(); }, 20000);
    };

    ASSERT_TRUE(openThePanel());
    QTest::keyClicks(QApplication::focusWidget(), text);
    ASSERT_TRUE(pressQueueAndWait());
    ASSERT_EQ(capturesWithText(text).size(), 1);
    EXPECT_EQ(capturesWithText(text)[0].status, CaptureStatus::failed);
    // After the failure the text exists twice, as a failed capture and in the editor; the retry
    // has to settle both.
    EXPECT_EQ(editor->toPlainText(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));

    const InboxServices services = quietInboxServices();
    InboxWindowController inbox(InboxView::factory(*store, services));
    inbox.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inbox.window()));
    QListView *list = qobject_cast<InboxView *>(inbox.window()->rootView())->captureList()->listView();
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // visualRect() is in viewport coordinates, so the delegate's retry area for the row can be
    // clicked on the viewport directly.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CaptureRowDelegate::retryRect(row).center());
    ASSERT_TRUE(
        waitUntil([&] { return capturesWithText(text).value(0).status == CaptureStatus::queued; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !store->isQueueing(); }));
    EXPECT_EQ(queueCalls(), 2);

    ASSERT_TRUE(openThePanel());
    EXPECT_EQ(editor->toPlainText(), QString());
    ASSERT_TRUE(pressQueueAndWait());
    EXPECT_EQ(queueCalls(), 2);
    EXPECT_EQ(capturesWithText(text).size(), 1);
    EXPECT_EQ(store->pendingCount(), 0);
}
