#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <functional>

// The capture panel's multi-line plain-text editor. It mirrors a text owned by
// its caller (setBoundText in, boundTextEdited out) and adds the panel's keys:
// Ctrl+N new capture, Ctrl+Return save, Ctrl+Alt+Return queue, Esc cancel.
// There is no smart quote or dash substitution: the text goes to coding agents
// and must arrive exactly as typed.
class NativeTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    explicit NativeTextEditor(QWidget *parent = nullptr);

    void setOnSave(Callback callback) { m_onSave = std::move(callback); }
    void setOnQueue(Callback callback) { m_onQueue = std::move(callback); }
    void setOnNewCapture(Callback callback) { m_onNewCapture = std::move(callback); }
    void setOnCancel(Callback callback) { m_onCancel = std::move(callback); }

    // The caller's text changed. Ignored while an input-method composition is
    // open; otherwise replaces the text, keeping the selection cut to the new length.
    void setBoundText(const QString &text);
    QString boundText() const { return m_boundText; }

    // Whether the text can be edited; the command keys work either way.
    void setEditingEnabled(bool enabled);
    void setAccessibilityLabel(const QString &label);

    // True while an input method holds uncommitted (marked) text.
    bool hasMarkedText() const { return !m_preedit.isEmpty(); }

Q_SIGNALS:
    // Every edit that makes the text differ from the bound text.
    void boundTextEdited(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    enum class Command { none, newCapture, save, queue, cancel };
    static Command commandFor(const QKeyEvent *event);
    void run(Command command);
    void commitMarkedText();
    void publishEdit();

    Callback m_onSave;
    Callback m_onQueue;
    Callback m_onNewCapture;
    Callback m_onCancel;
    QString m_boundText;
    QString m_preedit;
    bool m_applyingBoundText = false;
};
