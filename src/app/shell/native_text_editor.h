#pragma once

#include "design/plain_text_editor.h"

#include <QString>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <optional>

class EditorFindBar;
class QMenu;
class SpellDictionary;
class SpellingHighlighter;

// The capture panel's multi-line plain-text editor. It mirrors a text owned by
// its caller (setBoundText in, boundTextEdited out) and adds the panel's keys:
// Ctrl+N new capture, Ctrl+Return save, Ctrl+Alt+Return queue, Esc cancel, Ctrl+F find.
// While typing it checks spelling (underlines, suggestions in the context menu,
// correction of a plain misspelt word with one obvious fix once it is finished) and makes quotes and
// dashes typographic; each automatic change is one undo step of its own. Code
// spans, fenced code, identifiers and Chinese text are left as typed.
class NativeTextEditor : public PlainTextEditor {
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

    // The dictionary spelling uses; none turns spell checking and correction off.
    // The installed one for the system's language by default, once it has loaded (it starts
    // loading when the editor first holds text).
    void setSpellDictionary(std::shared_ptr<SpellDictionary> dictionary);
    SpellingHighlighter *spellingHighlighter() const { return m_highlighter; }

    // The context menu for a point of the viewport: spelling suggestions for a misspelt word
    // under it, then the standard entries. The caller owns it.
    QMenu *createContextMenuAt(const QPoint &viewportPosition);

    // Ctrl+F: shows the find bar and puts the focus in its field.
    void showFindBar();
    void hideFindBar();
    EditorFindBar *findBar() const { return m_findBar; }
    // Selects the next (or previous) match of the find bar's text, wrapping round the end.
    bool findMatch(bool backward);

Q_SIGNALS:
    // Every edit that makes the text differ from the bound text.
    void boundTextEdited(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Command { none, newCapture, save, queue, cancel, find };
    static Command commandFor(const QKeyEvent *event);
    void run(Command command);
    void commitMarkedText();
    void publishEdit();
    void loadDictionaryIfNeeded();
    void afterTyping(const QString &typed, bool lineBreak);
    void correctWordBefore(const QTextBlock &block, qsizetype column);
    static std::optional<QString> correctionFor(const SpellDictionary &dictionary, const QString &word);
    void replaceRange(int position, int length, const QString &text);
    void placeFindBar();
    bool findFrom(QTextCursor from, bool backward);

    Callback m_onSave;
    Callback m_onQueue;
    Callback m_onNewCapture;
    Callback m_onCancel;
    QString m_boundText;
    QString m_preedit;
    bool m_applyingBoundText = false;
    SpellingHighlighter *m_highlighter;
    bool m_dictionaryChosen = false;
    bool m_dictionaryRequested = false;
    bool m_handlingKey = false;
    EditorFindBar *m_findBar;
};
