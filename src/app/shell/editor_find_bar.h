#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The editor's find bar: a search field with previous, next and done. Return finds the
// next match, Shift+Return the previous one, Escape closes the bar.
class EditorFindBar : public QWidget {
    Q_OBJECT

public:
    explicit EditorFindBar(QWidget *parent = nullptr);

    QString searchText() const;
    QLineEdit *field() const { return m_field; }
    // Shows whether the last search found something.
    void setFound(bool found);

Q_SIGNALS:
    void searchTextEdited(const QString &text);
    void findNextRequested();
    void findPreviousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_done;
};
