/*
 * Keeps the arrow keys useful when the current row is not yet selected, passing other presses to
 * QListView.
 */
#include "inbox/capture_list_view.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

CaptureListView::CaptureListView(QWidget *parent)
    : QListView(parent) {}

void CaptureListView::keyPressEvent(QKeyEvent *event) {
    // Restored on both return paths, so slots the selection change calls directly see the flag
    // set.
    const QScopedValueRollback moving(m_movingByKey, true);
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid() &&
        !selectionModel()->isSelected(current)) {
        event->accept();
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        return;
    }
    QListView::keyPressEvent(event);
}
