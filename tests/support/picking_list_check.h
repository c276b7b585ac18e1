#pragma once

#include "support/run_task.h"

#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

// A list the user picks rows from, as a widget test drives it: with the mouse and then with
// the keys the keyboard user reaches for.
struct PickingList {
    std::string name;
    // The list, or the column that holds its rows: it, or a row of it, must have the focus.
    QWidget *list = nullptr;
    // At least three rows, all in view, so that a page reaches from one end to the other.
    int rows = 0;
    std::function<void(int row)> click;
    // The row whose effect the window shows (selected and opened), if one is.
    std::function<std::optional<int>()> shownRow;
};

inline bool holdsFocus(const QWidget *list) {
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == list || list->isAncestorOf(focused));
}

// A click gives the list the focus and opens the row; each navigation key then moves to
// another row with the same effect as a click on it, and the focus stays in the list.
inline void expectKeysPickLikeClicks(const PickingList &list, int waitLimit = 30000) {
    SCOPED_TRACE(list.name);
    ASSERT_GE(list.rows, 3);
    QWidget *window = list.list->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    list.click(1);
    EXPECT_TRUE(waitUntil([&] { return list.shownRow() == 1; }, waitLimit));
    EXPECT_TRUE(holdsFocus(list.list));

    const int last = list.rows - 1;
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {
        {Qt::Key_Down, 2}, {Qt::Key_Up, 1},          {Qt::Key_End, last},
        {Qt::Key_Home, 0}, {Qt::Key_PageDown, last}, {Qt::Key_PageUp, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, step.key);
        EXPECT_TRUE(waitUntil([&] { return list.shownRow() == step.row; }, waitLimit))
            << "shows row " << list.shownRow().value_or(-1) << ", expected " << step.row;
        EXPECT_TRUE(holdsFocus(list.list));
    }
}
