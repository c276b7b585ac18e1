#include "shell/native_text_editor.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// X11 (evdev) key codes of the physical keys, so the commands work on any layout.
constexpr quint32 scanCodeN = 57;
constexpr quint32 scanCodeReturn = 36;
constexpr quint32 scanCodeKeypadEnter = 104;

bool isPhysicalKey(const QKeyEvent *event, Qt::Key key, quint32 scanCode) {
    if (event->key() == key) {
        return true;
    }
    return QGuiApplication::platformName() == QLatin1String("xcb") && event->nativeScanCode() == scanCode;
}

} // namespace

NativeTextEditor::NativeTextEditor(QWidget *parent)
    : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    setViewportMargins(10, 9, 10, 9);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    connect(this, &QPlainTextEdit::textChanged, this, &NativeTextEditor::publishEdit);
}

void NativeTextEditor::setEditingEnabled(bool enabled) {
    setReadOnly(!enabled);
}

void NativeTextEditor::setAccessibilityLabel(const QString &label) {
    setAccessibleName(label);
}

void NativeTextEditor::publishEdit() {
    if (m_applyingBoundText) {
        return;
    }
    const QString text = toPlainText();
    if (text == m_boundText) {
        return;
    }
    m_boundText = text;
    Q_EMIT boundTextEdited(text);
}

void NativeTextEditor::setBoundText(const QString &text) {
    m_boundText = text;
    if (toPlainText() == text || hasMarkedText()) {
        return;
    }
    const QTextCursor old = textCursor();
    const int length = int(text.size());
    const int anchor = std::min(old.anchor(), length);
    const int position = std::min(old.position(), length);

    m_applyingBoundText = true;
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(text);
    m_applyingBoundText = false;

    QTextCursor cursor(document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

NativeTextEditor::Command NativeTextEditor::commandFor(const QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        return Command::cancel;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        return Command::none;
    }
    if (isPhysicalKey(event, Qt::Key_N, scanCodeN)) {
        return Command::newCapture;
    }
    if (isPhysicalKey(event, Qt::Key_Return, scanCodeReturn) ||
        isPhysicalKey(event, Qt::Key_Enter, scanCodeKeypadEnter)) {
        return (event->modifiers() & Qt::AltModifier) ? Command::queue : Command::save;
    }
    return Command::none;
}

bool NativeTextEditor::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the command keys before any window shortcut sees them, so one press runs once.
        if (commandFor(static_cast<QKeyEvent *>(event)) != Command::none) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::WindowActivate) {
        // The editor takes the focus every time its window becomes active, once activation has settled.
        QPointer<NativeTextEditor> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->window()->isActiveWindow()) {
                self->setFocus(Qt::ActiveWindowFocusReason);
            }
        });
    }
    return QPlainTextEdit::event(event);
}

void NativeTextEditor::keyPressEvent(QKeyEvent *event) {
    const Command command = commandFor(event);
    if (command == Command::none) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    run(command);
}

void NativeTextEditor::run(Command command) {
    if (command == Command::cancel) {
        if (m_onCancel) {
            m_onCancel();
        }
        return;
    }
    commitMarkedText();
    publishEdit();
    switch (command) {
    case Command::newCapture:
        if (m_onNewCapture) {
            m_onNewCapture();
        }
        break;
    case Command::save:
        if (m_onSave) {
            m_onSave();
        }
        break;
    case Command::queue:
        if (m_onQueue) {
            m_onQueue();
        }
        break;
    case Command::none:
    case Command::cancel:
        break;
    }
}

void NativeTextEditor::inputMethodEvent(QInputMethodEvent *event) {
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

void NativeTextEditor::commitMarkedText() {
    if (!hasMarkedText()) {
        return;
    }
    QGuiApplication::inputMethod()->commit();
    if (hasMarkedText()) {
        // No input method took the commit (or none is attached): keep the composed characters ourselves.
        QInputMethodEvent commit;
        commit.setCommitString(m_preedit);
        inputMethodEvent(&commit);
    }
}
