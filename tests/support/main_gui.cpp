#include <QApplication>

#include "support/temp_settings.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[]) {
    // Widget tests draw offscreen unless a caller (Xvfb scripts) chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    installScratchSettings();
    // Codex's folder follows the temp home of each test, never a CODEX_HOME of the machine.
    qunsetenv("CODEX_HOME");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
