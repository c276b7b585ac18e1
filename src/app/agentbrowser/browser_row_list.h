#pragma once

#include <QListWidget>

// A list of the browser's rows: the browser keeps its own selection, drawn by the row
// delegate, and the list only reports which row the user chose, by a click or by a key
// that moves to another row (arrows, Home, End, Page Up, Page Down, a typed letter).
class BrowserRowList : public QListWidget {
    Q_OBJECT

public:
    explicit BrowserRowList(QWidget *parent = nullptr);

    // After a rebuild: keys move on from the browser's selected row (or from the top).
    void keepCurrentRow(int row);

Q_SIGNALS:
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
