#include "inbox_fixture.h"
#include "support/qt_printers.h"

#include "design/brisklet_style.h"
#include "inbox/inbox_view.h"
#include "shell/window_controllers.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

// Saves a picture of each layout when PEBBLEWRIGHT_SCREENSHOT_DIR names a folder
// (the Xvfb script sets it); otherwise there is nothing to look at and it skips.
class InboxScreenshots : public InboxFixture {
protected:
    static InboxView &viewOf(InboxWindowController &controller) {
        return *qobject_cast<InboxView *>(controller.window()->rootView());
    }
};

TEST_F(InboxScreenshots, EachLayout) {
    const QString folder = qEnvironmentVariable("PEBBLEWRIGHT_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "no screenshot folder given";
    }
    QDir().mkpath(folder);
    // The look the application starts with.
    applyBriskletStyle(*qApp);
    const auto shoot = [&](InboxWindowController &controller, const QString &name) {
        QTest::qWait(150);
        QApplication::processEvents();
        const QPixmap picture = controller.window()->grab();
        ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("inbox-%1.png").arg(name))));
    };

    {
        InboxWindowController empty(InboxView::factory(*store, services()));
        empty.window()->resize(1040, 680);
        empty.showWindow();
        viewOf(empty).state().backToList();
        shoot(empty, QStringLiteral("empty"));
    }

    listTasks({task("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f01", "Release checklist"),
               task("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f02", "Inbox redesign")});
    const QString release = QStringLiteral("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f01");
    const QString redesign = QStringLiteral("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f02");
    saveIdea("Check that the updater verifies the .sha256 file before opening the image", release, release);
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    runTask(
        store->queue(saveIdea("Ask Codex to split the list pane into its own widget", redesign, redesign)));
    bridge->setImmediateQueueOutcome(
        QueueDeliveryOutcome::failed(1, QStringLiteral("Codex could not be launched.")));
    const QUuid failed = saveIdea("Retry: add keyboard shortcuts to the layout menu", redesign, release);
    runTask(store->queue(failed));
    saveIdea("Write the closing note for the inbox");
    saveIdea("Benchmark search with ten thousand ideas", release);

    InboxWindowController controller(InboxView::factory(*store, services()));
    controller.window()->resize(1100, 700);
    controller.showWindow();
    viewOf(controller).state().setSelectedCaptureID(failed);
    for (const InboxLayout layout : allInboxLayouts) {
        viewOf(controller).state().setLayout(layout);
        shoot(controller, InboxLayouts::rawValue(layout));
    }
    viewOf(controller).state().setLayout(InboxLayout::three);
    controller.window()->resize(700, 700);
    shoot(controller, QStringLiteral("compact"));
    controller.window()->resize(560, 700);
    viewOf(controller).state().backToList();
    shoot(controller, QStringLiteral("narrow"));
}
