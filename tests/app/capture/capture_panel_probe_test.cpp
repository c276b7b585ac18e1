#include "capture_panel_fixture.h"

#include "design/brisklet_style.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// Driven by tests/blackbox/capture_panel_xvfb.sh on a real X server: shows the panel in the
// language named by PEBBLEWRIGHT_CAPTURE_PROBE ("other": a plain window of another process),
// prints its window id and waits until the script makes the panel go away. Skipped in ordinary runs.
TEST_F(CapturePanelTest, BlackBoxProbe) {
    const QString language = qEnvironmentVariable("PEBBLEWRIGHT_CAPTURE_PROBE");
    if (language.isEmpty()) {
        GTEST_SKIP() << "run by the Xvfb script";
    }
    applyBriskletStyle(*qApp);
    if (language == QStringLiteral("other")) {
        // Stands in for another application: a plain window the script can give the focus to.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Another application"));
        other.setGeometry(20, 600, 200, 100);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        std::printf("WINDOW %llu\n", static_cast<unsigned long long>(other.winId()));
        std::fflush(stdout);
        QTest::qWait(90000); // the script ends it
        return;
    }
    settings.defaults().setValue(QStringLiteral("Quenby.interfaceLanguage"), language);
    refreshWith({task(taskA, QStringLiteral("Fix login"), QStringLiteral("/home/me/src/app")),
                 task(taskB, QStringLiteral("Release notes"), QStringLiteral("/home/me/src/site"))});
    store->setSource(taskA);
    store->setTarget(taskB);

    auto controller = makeController();
    controller->show();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->windowOpacity() == 1.0; }));
    ASSERT_TRUE(processPostedEvents());
    std::printf("WINDOW %llu\n", static_cast<unsigned long long>(controller->window()->winId()));
    std::fflush(stdout);
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }, 90000));
    ASSERT_TRUE(processPostedEvents());
}
