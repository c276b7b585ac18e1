#include "inbox_fixture.h"
#include "support/qt_printers.h"

#include "design/brisklet_style.h"
#include "inbox/inbox_view.h"
#include "shell/window_controllers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QSet>

// Draws the inbox empty, in each layout and at the compact and narrow widths, and checks
// that each picture shows something of its own. When PEBBLEWRIGHT_SCREENSHOT_DIR names a
// folder (the Xvfb script sets it) the pictures are kept there to look at.
class InboxScreenshots : public InboxFixture {
protected:
    static InboxView &viewOf(InboxWindowController &controller) {
        return *qobject_cast<InboxView *>(controller.window()->rootView());
    }
};

namespace {

// How many different colours a picture holds: a blank or single-fill window has one or two.
int distinctColours(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(line[x]);
        }
    }
    return int(colours.size());
}

} // namespace

TEST_F(InboxScreenshots, EachLayout) {
    const QString folder = qEnvironmentVariable("PEBBLEWRIGHT_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    // The look the application starts with.
    applyBriskletStyle(*qApp);
    QMap<QString, QImage> pictures;
    const auto shoot = [&](InboxWindowController &controller, const QString &name) {
        ASSERT_TRUE(processPostedEvents()); // layout requests and deferred updates
        const QImage picture = controller.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        pictures.insert(name, picture);
        if (!folder.isEmpty()) {
            ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("inbox-%1.png").arg(name))));
        }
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

    // Every picture shows a drawn window, and no two look alike: a layout switch that
    // changed nothing on screen, or a view that drew nothing, would show here.
    const QStringList names = pictures.keys();
    ASSERT_EQ(names.size(), 6);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(distinctColours(pictures[name]), 20);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (qsizetype j = i + 1; j < names.size(); ++j) {
            const QImage &a = pictures[names[i]];
            const QImage &b = pictures[names[j]];
            EXPECT_FALSE(a.size() == b.size() && a == b)
                << names[i].toStdString() << " and " << names[j].toStdString() << " look the same";
        }
    }
    // The three window-wide layouts have the same size, so they must differ in what they draw.
    EXPECT_EQ(pictures[QStringLiteral("three")].size(), pictures[QStringLiteral("bottom")].size());
    EXPECT_EQ(pictures[QStringLiteral("three")].size(), pictures[QStringLiteral("sidebar")].size());
}
