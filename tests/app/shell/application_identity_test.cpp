/*
 * Checks that applyApplicationIdentity() sets the desktop file name and an icon that a plain
 * QWidget picks up without setting one itself.
 */
#include "shell/application_identity.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

TEST(ApplicationIdentity, EveryWindowShowsTheApplicationIconAndNamesItsDesktopEntry) {
    applyApplicationIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "pebblewright");
    QWidget window;
    window.show();
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    // The native handle exists only once show() has created it, and the next line dereferences it.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(window.windowHandle()->icon().isNull());
}
