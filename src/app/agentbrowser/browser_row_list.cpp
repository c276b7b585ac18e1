/*
 * Reports the chosen row through rowChosen while Qt's own selection stays switched off. The
 * current row serves just as the place keys start from, which keepCurrentRow() sets again after a
 * rebuild. A click reports its row even when it is already current; a key reports one only when
 * the current row changes.
 */
#include "agentbrowser/browser_row_list.h"

#include <QKeyEvent>

BrowserRowList::BrowserRowList(QWidget *parent)
    : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSpacing(1);
    // Row heights follow the width (a session title wraps): lay them out again on every resize.
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int chosen = row(item);
        if (chosen >= 0) {
            Q_EMIT rowChosen(chosen);
        }
    });
}

void BrowserRowList::keepCurrentRow(int row) {
    if (row >= 0 && row < count()) {
        // NoUpdate moves the current row without changing the selection.
        setCurrentRow(row, QItemSelectionModel::NoUpdate);
    } else {
        setCurrentIndex(QModelIndex());
    }
}

void BrowserRowList::keyPressEvent(QKeyEvent *event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    const int after = currentRow();
    // Up on the first row changes nothing and stays silent; Down from row 2 reports 3.
    if (after >= 0 && after != before) {
        Q_EMIT rowChosen(after);
    }
}
