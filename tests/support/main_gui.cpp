#include <QApplication>

#include "support/temp_settings.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[]) {
    // Widget tests draw offscreen unless a caller (Xvfb scripts) chose another platform, on one
    // screen of a common laptop's size rather than the platform's small default one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PEBBLEWRIGHT_OFFSCREEN_SCREEN);
    }
    QApplication application(argc, argv);
    installScratchSettings();
    // Codex's folder follows the temp home of each test, never a CODEX_HOME of the machine.
    qunsetenv("CODEX_HOME");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
