#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QScrollArea;

// Lets a column of buttons that stands for a list move like one: Up and Down, Home and
// End, Page Up and Page Down go to another row, give it the focus and click it, as a
// mouse click on that row would. Like a list, the column is one Tab stop: only the checked
// row (or the last focused one) is in the Tab chain; a click still focuses any row.
class ButtonListKeys : public QObject {
    Q_OBJECT

public:
    // `scroll` holds the rows, sets the size of a page and owns the result.
    static ButtonListKeys *install(QList<QAbstractButton *> rows, QScrollArea *scroll);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ButtonListKeys(QList<QAbstractButton *> rows, QScrollArea *scroll, QObject *parent);

    // The row a key leads to from `from`, or -1 for a key the list does not take.
    int destination(int from, int key) const;
    int rowsPerPage() const;
    void makeTabStop(QAbstractButton *stop);

    QList<QAbstractButton *> m_rows;
    QScrollArea *m_scroll;
};
