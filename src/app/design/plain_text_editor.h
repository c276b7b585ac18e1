#pragma once

#include <QPlainTextEdit>

// The multi-line plain-text field every editor of the application is built on. Pasting or
// dropping data that offers no format at all does nothing: Qt 6.4's text control crashes on
// such data, and the clipboard offers it whenever nobody owns it.
class PlainTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainTextEditor(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
