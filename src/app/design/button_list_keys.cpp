/*
 * Gives a scrolled column of buttons the keyboard behaviour of a list: one Tab stop for the whole
 * column, and arrow, Home, End and page keys that move between rows. An event filter on each row
 * turns a key into a target index through destination(), then focuses, reveals and clicks that
 * row. Focus changes and toggled rows both lead to makeTabStop(), so Tab comes back to the row
 * last used.
 */
#include "design/button_list_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

ButtonListKeys *ButtonListKeys::install(QList<QAbstractButton *> rows, QScrollArea *scroll) {
    // The scroll area owns the helper, so the caller need not keep the result. The list of rows is
    // fixed from here on, and the rows must live as long as they are in use by it.
    return new ButtonListKeys(std::move(rows), scroll, scroll);
}

ButtonListKeys::ButtonListKeys(QList<QAbstractButton *> rows, QScrollArea *scroll, QObject *parent)
    : QObject(parent)
    , m_rows(std::move(rows))
    , m_scroll(scroll) {
    // Tab first reaches the checked row, or the first row when none is checked.
    QAbstractButton *stop = m_rows.isEmpty() ? nullptr : m_rows.first();
    for (QAbstractButton *row : std::as_const(m_rows)) {
        row->installEventFilter(this);
        connect(row, &QAbstractButton::toggled, this, [this, row](bool checked) {
            if (checked) {
                makeTabStop(row);
            }
        });
        if (row->isChecked()) {
            stop = row;
        }
    }
    makeTabStop(stop);
}

void ButtonListKeys::makeTabStop(QAbstractButton *stop) {
    for (QAbstractButton *row : std::as_const(m_rows)) {
        // The other rows drop out of the Tab order but still take focus from a click or
        // setFocus().
        row->setFocusPolicy(row == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

int ButtonListKeys::rowsPerPage() const {
    const int rowHeight = m_rows.isEmpty() ? 0 : std::max(1, m_rows.first()->height());
    // A page is one row less than fits, so a row of context remains: a 300-pixel viewport with
    // 40-pixel rows moves by 6. The first row's height stands for all rows, and its minimum of 1
    // avoids dividing by zero.
    return rowHeight == 0 ? 1 : std::max(1, m_scroll->viewport()->height() / rowHeight - 1);
}

int ButtonListKeys::destination(int from, int key) const {
    const int last = int(m_rows.size()) - 1;
    switch (key) {
    case Qt::Key_Up:
        return std::max(0, from - 1);
    case Qt::Key_Down:
        return std::min(last, from + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return last;
    case Qt::Key_PageUp:
        return std::max(0, from - rowsPerPage());
    case Qt::Key_PageDown:
        return std::min(last, from + rowsPerPage());
    default:
        // Tells the filter that the key is not one of the list's.
        return -1;
    }
}

bool ButtonListKeys::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        makeTabStop(static_cast<QAbstractButton *>(watched));
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const int from = int(m_rows.indexOf(static_cast<QAbstractButton *>(watched)));
    // The keypad flag is ignored so that keypad arrows work too; combinations with Shift, Ctrl or
    // other modifiers go on to the row.
    if (from < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QObject::eventFilter(watched, event);
    }
    const int to = destination(from, key->key());
    if (to < 0) {
        return QObject::eventFilter(watched, event);
    }
    if (to != from) {
        QAbstractButton *row = m_rows.at(to);
        row->setFocus(Qt::OtherFocusReason);
        m_scroll->ensureWidgetVisible(row, 0, 0);
        // The click makes moving also choose the row. It comes last, when the row already has the
        // focus and is in view.
        row->click();
    }
    // At either end the key stops here rather than moving the focus out of the list.
    return true;
}
