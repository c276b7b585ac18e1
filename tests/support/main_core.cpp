/*
 * Runs the tests under a QCoreApplication, with scratch settings installed before any test.
 */
#include <QCoreApplication>

#include "support/temp_settings.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    installScratchSettings();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
