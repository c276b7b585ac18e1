#include "capture_panel_fixture.h"

#include "design/brisklet_style.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// Driven by tests/blackbox/capture_panel_xvfb.sh on a real X server: shows the panel in the
// language named by PEBBLEWRIGHT_CAPTURE_PROBE, prints its window id and waits for the script
// to press Escape. Skipped in ordinary runs.
TEST_F(CapturePanelTest, BlackBoxProbe) {
    const QString language = qEnvironmentVariable("PEBBLEWRIGHT_CAPTURE_PROBE");
    if (language.isEmpty()) {
        GTEST_SKIP() << "run by the Xvfb script";
    }
    applyBriskletStyle(*qApp);
    settings.defaults().setValue(QStringLiteral("Quenby.interfaceLanguage"), language);
    refreshWith({task(taskA, QStringLiteral("Fix login"), QStringLiteral("/home/me/src/app")),
                 task(taskB, QStringLiteral("Release notes"), QStringLiteral("/home/me/src/site"))});
    store->setSource(taskA);
    store->setTarget(taskB);

    auto controller = makeController();
    controller->show();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->windowOpacity() == 1.0; }));
    QTest::qWait(300);
    std::printf("WINDOW %llu\n", static_cast<unsigned long long>(controller->window()->winId()));
    std::fflush(stdout);
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }, 20000));
    QTest::qWait(300);
}
