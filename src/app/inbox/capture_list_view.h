#pragma once

#include <QListView>

// The view of the inbox's idea list. Focus from the keyboard makes the top row current
// without selecting it; the first Up or Down then selects the current row rather than the
// one past it, so a one-row list can be chosen from the keyboard too.
class CaptureListView : public QListView {
    Q_OBJECT

public:
    explicit CaptureListView(QWidget *parent = nullptr);

    // True while a key press is moving the selection.
    bool movingByKey() const { return m_movingByKey; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_movingByKey = false;
};
