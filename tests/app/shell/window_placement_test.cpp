#include "shell/window_placement.h"

#include "capture/capture_panel_controller.h"
#include "capture/capture_panel_view.h"
#include "capture/panel_placement.h"
#include "store/larkspur_store.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The first-run window's 680 × 400 with a title bar and thin borders.
const QSize firstRunFrame(684, 440);

TEST(WindowPlacement, StaysCentredWhenNothingIsInTheWay) {
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(placeClearOf(firstRunFrame, QRect(), screen), QPoint(617, 319));
    EXPECT_EQ(placeClearOf(firstRunFrame, QRect(1800, 20, 60, 30), screen), QPoint(617, 319));
}

TEST(WindowPlacement, CoversTheLeastWhereNothingFitsAndStaysOnTheScreen) {
    // A screen too small to keep the middle clear.
    const QRect screen(0, 0, 800, 600);
    const QRect keep(600, 250, 190, 40);
    const QPoint corner = placeClearOf(firstRunFrame, keep, screen);
    EXPECT_TRUE(screen.contains(QRect(corner, firstRunFrame)));
    const QRect covered = QRect(corner, firstRunFrame).intersected(keep);
    EXPECT_LT(covered.width() * covered.height(), keep.width() * keep.height());
}

// A frame saved in an earlier run comes back inside the screen's free area (here below a
// 30-pixel panel), moved no further than it takes and shrunk only when it cannot fit.
TEST(WindowPlacement, ARestoredFrameIsKeptInsideTheFreeArea) {
    const QRect available(0, 30, 1366, 738);
    const struct {
        const char *name;
        QRect saved;
        QRect restored;
    } cases[] = {
        {"inside", QRect(200, 100, 900, 640), QRect(200, 100, 900, 640)},
        {"touching every edge", QRect(0, 30, 1366, 738), QRect(0, 30, 1366, 738)},
        {"below the bottom", QRect(200, 400, 900, 640), QRect(200, 128, 900, 640)},
        {"under the panel", QRect(200, 10, 900, 640), QRect(200, 30, 900, 640)},
        {"off the right", QRect(1000, 100, 900, 640), QRect(466, 100, 900, 640)},
        {"off the left", QRect(-300, 100, 900, 640), QRect(0, 100, 900, 640)},
        {"taller than the screen", QRect(200, 0, 900, 1000), QRect(200, 30, 900, 738)},
        {"on a screen gone", QRect(2000, 1200, 900, 640), QRect(466, 128, 900, 640)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptInside(c.saved, available), c.restored);
    }
}

// The capture panel as it really lays out its footer, placed the way it places itself on
// common screens: the first-run window beside it leaves Save and Queue usable.
TEST(WindowPlacement, TheFirstRunWindowLeavesThePanelsSaveAndQueueUsable) {
    TempHome home;
    TempSettings settings;
    auto store = LarkspurStore::create(std::make_shared<FakeCodexBridge>());
    ASSERT_TRUE(store.has_value());
    CapturePanelController panel(**store, [] {});
    panel.show();
    ASSERT_TRUE(waitUntil([&] {
        return panel.window()->windowOpacity() == 1.0 && panel.window()->width() == capturePanelWidth;
    }));
    ASSERT_TRUE(processPostedEvents());
    // The buttons' place inside the panel.
    const QRect buttons = panel.actionArea().translated(-panel.window()->geometry().topLeft());
    ASSERT_FALSE(buttons.isEmpty());
    for (QWidget *button : {static_cast<QWidget *>(panel.view()->saveButton()),
                            static_cast<QWidget *>(panel.view()->queueButton())}) {
        EXPECT_TRUE(buttons.contains(QRect(button->mapTo(panel.window(), QPoint(0, 0)), button->size())));
    }

    for (const QSize screenSize : {QSize(1280, 720), QSize(1366, 768), QSize(1440, 900), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << screenSize.width() << "x" << screenSize.height());
        const QRect frame(QPoint(0, 0), screenSize);
        const QRect available = frame.adjusted(0, 28, 0, 0); // a desktop bar along the top
        const QRect panelFrame = capturePanelFrame(available.center(), {{frame, available}}, 0, 0);
        const QRect keep = buttons.translated(panelFrame.topLeft());
        const QRect placed(placeClearOf(firstRunFrame, keep, available), firstRunFrame);
        EXPECT_TRUE(available.contains(placed));
        EXPECT_FALSE(placed.intersects(keep))
            << "buttons " << keep.x() << "," << keep.y() << " " << keep.width() << "x" << keep.height()
            << "; window " << placed.x() << "," << placed.y();
    }
}

} // namespace
