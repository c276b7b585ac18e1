/*
 * Runs a plain-text editor whose text is mirrored to its owner, with command keys, spelling help
 * and a find bar along its lower edge. A key press is first matched against the commands; if none
 * fits, the base class types it, and the result is then checked for a finished word to correct and
 * for characters to substitute. Edits go out through publishEdit and the owner's text comes in
 * through setBoundText, with a flag that keeps the second from setting off the first. Commands
 * that hand over the text commit an open composition and publish before their callback runs.
 */
#include "shell/native_text_editor.h"

#include "l10n/l10n.h"
#include "platform/spell_dictionary.h"
#include "shell/editor_find_bar.h"
#include "shell/spelling_highlighter.h"
#include "shell/spelling_words.h"
#include "shell/typing_substitution.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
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

// Matches by the key's meaning first, then by its place on the keyboard. The place counts only on
// xcb, because scan code numbering depends on the platform.
bool isPhysicalKey(const QKeyEvent *event, Qt::Key key, quint32 scanCode) {
    if (event->key() == key) {
        return true;
    }
    return QGuiApplication::platformName() == QLatin1String("xcb") && event->nativeScanCode() == scanCode;
}

constexpr int editorMarginX = 10;
constexpr int editorMarginY = 9;
constexpr qsizetype suggestionLimit = 8;

// A finished word is corrected on the character that ends it.
bool endsWord(QChar c) {
    // Apostrophe and hyphen are absent on purpose of the check: typing either one does not count
    // as finishing a word, so "don't" is not judged at "don".
    static const QString enders = QStringLiteral(".,;:!?)]}\"\u201D");
    return c.isSpace() || enders.contains(c);
}

} // namespace

NativeTextEditor::NativeTextEditor(QWidget *parent)
    : PlainTextEditor(parent) {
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
    // The spacing comes from the viewport margins below instead, which stay in place while the
    // text scrolls and can grow to make room for the find bar.
    document()->setDocumentMargin(0);
    setViewportMargins(editorMarginX, editorMarginY, editorMarginX, editorMarginY);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    connect(this, &QPlainTextEdit::textChanged, this, &NativeTextEditor::publishEdit);

    // The installed dictionary (some megabytes) loads aside once there is text to check; until
    // it is there, nothing is judged.
    m_highlighter = new SpellingHighlighter(nullptr, document());
    connect(document(), &QTextDocument::contentsChanged, this, &NativeTextEditor::loadDictionaryIfNeeded);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Moving away from the word being typed (a click, an arrow key, an outside update) ends it.
        if (!m_handlingKey && m_highlighter->typingPosition() >= 0 &&
            textCursor().position() != m_highlighter->typingPosition()) {
            // -1 means no word is being typed, so the word just left is no longer held back from
            // judgement. Key handling is excluded above because keyPressEvent sets the position
            // itself once the key is done.
            m_highlighter->setTypingPosition(-1);
        }
    });
    m_findBar = new EditorFindBar(this);
    m_findBar->hide();
    connect(m_findBar, &EditorFindBar::searchTextEdited, this, [this] {
        QTextCursor from = textCursor();
        // Searching from the start of the selection lets a longer search text match in the same
        // place: with "th" selected at 10 to 12, adding "e" finds "the" at 10, where a search from
        // 12 would skip it.
        from.setPosition(from.selectionStart());
        findFrom(from, false);
    });
    connect(m_findBar, &EditorFindBar::findNextRequested, this, [this] { findMatch(false); });
    connect(m_findBar, &EditorFindBar::findPreviousRequested, this, [this] { findMatch(true); });
    connect(m_findBar, &EditorFindBar::closeRequested, this, &NativeTextEditor::hideFindBar);
}

// Called on every change of the contents, so the flags let only the first non-empty one start a
// load. A dictionary set by the caller before that prevents the load altogether.
void NativeTextEditor::loadDictionaryIfNeeded() {
    if (m_dictionaryChosen || m_dictionaryRequested || document()->isEmpty()) {
        return;
    }
    m_dictionaryRequested = true;
    auto *loading = new QFutureWatcher<std::shared_ptr<SpellDictionary>>(this);
    connect(loading, &QFutureWatcher<std::shared_ptr<SpellDictionary>>::finished, this, [this, loading] {
        loading->deleteLater();
        // Checked again because setSpellDictionary may have been called while the load was
        // running; the caller's choice, even a null one, wins over the late result.
        if (!m_dictionaryChosen) {
            m_highlighter->setDictionary(loading->result());
        }
    });
    // Set after the connection, so a future that is already finished still reaches the handler.
    loading->setFuture(SpellDictionary::standardLater());
}

// Null counts as a choice too: it turns spelling off and keeps the default dictionary from being
// installed later.
void NativeTextEditor::setSpellDictionary(std::shared_ptr<SpellDictionary> dictionary) {
    m_dictionaryChosen = true;
    m_highlighter->setDictionary(std::move(dictionary));
}

void NativeTextEditor::setEditingEnabled(bool enabled) {
    setReadOnly(!enabled);
}

void NativeTextEditor::setAccessibilityLabel(const QString &label) {
    setAccessibleName(label);
}

// Connected to textChanged, which can also fire when only formatting changes, so the text itself
// is compared before anything is announced.
void NativeTextEditor::publishEdit() {
    if (m_applyingBoundText) {
        return;
    }
    const QString text = toPlainText();
    if (text == m_boundText) {
        return;
    }
    // Stored before the signal goes out: a slot may call setBoundText with an altered text, and
    // that newer value must not be overwritten on return.
    m_boundText = text;
    Q_EMIT boundTextEdited(text);
}

void NativeTextEditor::setBoundText(const QString &text) {
    // Recorded even if the document is left alone because of a composition, so the next edit is
    // compared with the owner's latest text.
    m_boundText = text;
    if (toPlainText() == text || hasMarkedText()) {
        return;
    }
    // The ends are read before the replacement, since cursors move when the document changes. With
    // a new length of 5, a selection from 3 to 9 becomes 3 to 5; an empty text puts both ends at
    // 0.
    const QTextCursor old = textCursor();
    const int length = int(text.size());
    const int anchor = std::min(old.anchor(), length);
    const int position = std::min(old.position(), length);

    m_applyingBoundText = true;
    // Inserting through a cursor keeps the undo history, which setPlainText would clear.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(text);
    m_applyingBoundText = false;

    QTextCursor cursor(document());
    cursor.setPosition(anchor);
    // Anchor first, then position with KeepAnchor, so a selection made backwards keeps its
    // direction.
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Used for both the shortcut override and the key press, so the two agree on what is a command.
// Escape counts only without modifiers, apart from the keypad flag; everything else needs Ctrl.
// Find also refuses Alt and Shift, while for Return and Enter Alt selects queue over save.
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
    if (event->key() == Qt::Key_F && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
        return Command::find;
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
            // Accepting the override makes Qt deliver the press as an ordinary key event, and
            // keyPressEvent then runs the command.
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::WindowActivate) {
        // The editor takes the focus every time its window becomes active, once activation has settled.
        QPointer<NativeTextEditor> self(this);
        QTimer::singleShot(0, this, [self] {
            // By the time the timer fires the window may have lost activation again, and then the
            // focus is left where it is.
            if (self && self->window()->isActiveWindow()) {
                self->setFocus(Qt::ActiveWindowFocusReason);
            }
        });
    }
    return PlainTextEditor::event(event);
}

void NativeTextEditor::keyPressEvent(QKeyEvent *event) {
    const Command command = commandFor(event);
    if (command == Command::none) {
        // A changed revision shows that the base class really edited the document; in a read-only
        // editor it stays the same and no correction is tried.
        const int revision = document()->revision();
        m_handlingKey = true;
        PlainTextEditor::keyPressEvent(event);
        // Exactly one printable character, a space included. Tab is a control character and does
        // not qualify, and the single character is what lets afterTyping read typed.at(0).
        const bool typedText = event->text().size() == 1 && event->text().at(0).isPrint() &&
                               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (document()->revision() != revision && (typedText || lineBreak)) {
            afterTyping(event->text(), lineBreak);
        }
        // A word being typed is judged once it is left; any other key ends that.
        const QTextCursor cursor = textCursor();
        const bool typingAWord = typedText && !cursor.hasSelection() && cursor.positionInBlock() > 0 &&
                                 !endsWord(cursor.block().text().at(cursor.positionInBlock() - 1));
        // Set after any correction, so it describes the final text. Typing "teh" at the start of
        // the document leaves 3 here; the space that follows ends the word and leaves -1.
        m_highlighter->setTypingPosition(typingAWord ? cursor.position() : -1);
        m_handlingKey = false;
        return;
    }
    event->accept();
    run(command);
}

// Cancel and find return early and leave an open composition alone. The other commands pass the
// text on, so composed characters are committed and published first; otherwise their callbacks
// would work with a bound text lacking them. A callback that was not set is skipped.
void NativeTextEditor::run(Command command) {
    if (command == Command::cancel) {
        if (m_onCancel) {
            m_onCancel();
        }
        return;
    }
    if (command == Command::find) {
        showFindBar();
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
    case Command::find:
        break;
    }
}

void NativeTextEditor::inputMethodEvent(QInputMethodEvent *event) {
    // Updated before the base class inserts committed text, because that insertion fires
    // textChanged. An owner answering with setBoundText then sees the composition as closed and
    // its text is applied.
    m_preedit = event->preeditString();
    PlainTextEditor::inputMethodEvent(event);
}

void NativeTextEditor::commitMarkedText() {
    if (!hasMarkedText()) {
        return;
    }
    // An input method that answers at once sends an event through inputMethodEvent, which empties
    // m_preedit; the second check relies on that.
    QGuiApplication::inputMethod()->commit();
    if (hasMarkedText()) {
        // No input method took the commit (or none is attached): keep the composed characters ourselves.
        QInputMethodEvent commit;
        commit.setCommitString(m_preedit);
        // The event carries no preedit text, so handling it inserts the characters and also clears
        // m_preedit.
        inputMethodEvent(&commit);
    }
}

// Runs after the base class has inserted the key. Unless lineBreak is set, typed must hold at
// least one character. A finished word is corrected first, then the text up to the caret is
// offered for typographic substitution.
void NativeTextEditor::afterTyping(const QString &typed, bool lineBreak) {
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return;
    }
    if (lineBreak) {
        const QTextBlock previous = cursor.block().previous();
        // Only a break that opened a new block puts the caret at column 0 with a block before it.
        if (cursor.positionInBlock() == 0 && previous.isValid()) {
            // A block's length includes its separator, so one less is the column after the last
            // character: "teh" has length 4 and gives column 3.
            correctWordBefore(previous, previous.length() - 1);
        }
        return;
    }
    const qsizetype column = cursor.positionInBlock();
    // Goes on only if the typed character really stands before the caret, since the steps below
    // take the word to end just in front of it.
    if (column == 0 || cursor.block().text().at(column - 1) != typed.at(0)) {
        return;
    }
    if (endsWord(typed.at(0))) {
        correctWordBefore(cursor.block(), column - 1);
    }
    // Read again after a possible correction. The column still fits, because swapping two letters
    // keeps the length: "teh " becomes "the " and the caret stays at 4.
    const QTextBlock block = cursor.block();
    const auto replacement = TypingSubstitution::afterTyping(QStringView(block.text()).first(column),
                                                             SpellingHighlighter::isInFencedCode(block));
    if (replacement) {
        // The replacement's start counts from the beginning of the block, while replaceRange takes
        // document positions.
        replaceRange(block.position() + int(replacement->start), int(replacement->length), replacement->text);
    }
}

// Corrects the word that ends exactly at the given column of the block, if there is one. After
// "see teh" and a full stop the column is 7; the last word covers 4 to 7, so "teh" is looked up
// and replaced from block position 4.
void NativeTextEditor::correctWordBefore(const QTextBlock &block, qsizetype column) {
    if (!m_highlighter->dictionary() || SpellingHighlighter::isInFencedCode(block)) {
        return;
    }
    const QString before = block.text().left(column);
    if (SpellingWords::endsInsideInlineCode(before)) {
        return;
    }
    const QList<SpellingWords::Range> words = SpellingWords::checkableWords(before);
    // With "teh)" before a full stop the last word ends at 3 but the column is 4, so nothing
    // happens here; that word had its turn when the bracket was typed.
    if (words.isEmpty() || words.last().end() != column) {
        return;
    }
    const SpellingWords::Range range = words.last();
    const QString word = before.mid(range.start, range.length);
    // Only a plain lower-case word: names, terms and anything capitalised are only underlined.
    if (!word.at(0).isLower() || !m_highlighter->isMisspelt(word)) {
        return;
    }
    if (const std::optional<QString> correction = correctionFor(*m_highlighter->dictionary(), word)) {
        replaceRange(block.position() + int(range.start), int(range.length), *correction);
    }
}

std::optional<QString> NativeTextEditor::correctionFor(const SpellDictionary &dictionary,
                                                       const QString &word) {
    // Only a slip with one obvious fix: two neighbouring letters typed the wrong way round, where
    // exactly one such swap makes a word ("teh" -> "the"). Anything else ("adress", "wierd") keeps
    // its underline and its guesses in the menu, since the dictionary's best guess is often wrong.
    const QStringList swaps = dictionary.transpositions(word);
    // No swap, or several that make words, gives no correction.
    return swaps.size() == 1 ? std::optional(swaps.first()) : std::nullopt;
}

void NativeTextEditor::replaceRange(int position, int length, const QString &text) {
    // An edit block of its own: one undo brings back what was typed.
    QTextCursor cursor(document());
    // Works on a cursor of its own, so the editor's caret and selection are not set to the
    // replaced range; Qt shifts them with the edit.
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
}

// Returns the standard menu unchanged if the editor is read-only, no dictionary is loaded or the
// word under the point is not misspelt.
QMenu *NativeTextEditor::createContextMenuAt(const QPoint &viewportPosition) {
    QMenu *menu = createStandardContextMenu(viewportPosition);
    if (isReadOnly() || !m_highlighter->dictionary()) {
        return menu;
    }
    const QTextCursor at = cursorForPosition(viewportPosition);
    const QTextBlock block = at.block();
    const auto word = m_highlighter->misspeltWordAt(block, at.positionInBlock());
    if (!word) {
        return menu;
    }
    // Kept as a plain number together with the word, which the action compares with the text when
    // it is chosen.
    const int position = block.position() + int(word->start);
    const QString misspelt = block.text().mid(word->start, word->length);
    QList<QAction *> entries;
    const QStringList guesses = m_highlighter->dictionary()->suggestions(misspelt).mid(0, suggestionLimit);
    for (const QString &guess : guesses) {
        auto *action = new QAction(guess, menu);
        connect(action, &QAction::triggered, this, [this, position, misspelt, guess] {
            // The text may have changed while the menu was open: only the same word is replaced.
            QTextCursor check(document());
            check.setPosition(position);
            // characterCount includes the final block separator, so one less is the last valid
            // position. For a 6-letter word at 10 in a text cut to 12 characters, the end becomes
            // 12 instead of 16, and the shorter selection fails the comparison.
            check.setPosition(std::min(position + int(misspelt.size()), document()->characterCount() - 1),
                              QTextCursor::KeepAnchor);
            if (check.selectedText() == misspelt) {
                replaceRange(position, int(misspelt.size()), guess);
            }
        });
        entries.append(action);
    }
    if (entries.isEmpty()) {
        auto *none = new QAction(L10n::text(QStringLiteral("无拼写建议")), menu);
        none->setEnabled(false);
        entries.append(none);
    }
    // Null if the standard menu is empty, in which case the inserts below append instead.
    QAction *first = menu->actions().value(0);
    menu->insertActions(first, entries);
    menu->insertSeparator(first);
    return menu;
}

void NativeTextEditor::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createContextMenuAt(event->pos());
    // popup returns at once, so the menu cannot be deleted here and frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void NativeTextEditor::showFindBar() {
    m_findBar->show();
    // Follows show(), because placeFindBar reserves space only for a visible bar.
    placeFindBar();
    m_findBar->field()->setFocus(Qt::ShortcutFocusReason);
    m_findBar->field()->selectAll();
}

void NativeTextEditor::hideFindBar() {
    m_findBar->hide();
    // Gives the bar's strip at the bottom back to the text.
    placeFindBar();
    setFocus(Qt::OtherFocusReason);
}

// Makes the text area shorter by the bar's height, so the bar does not cover the last lines, and
// sets the bar into the freed strip. Has to run after each change of the bar's visibility or the
// editor's size.
void NativeTextEditor::placeFindBar() {
    const int barHeight = m_findBar->isVisible() ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(editorMarginX, editorMarginY, editorMarginX, editorMarginY + barHeight);
    if (barHeight > 0) {
        const QRect area = contentsRect();
        // QRect::bottom() is the last row inside, hence the 1: in an area from 0 to 199 a bar 30
        // high starts at 170 and ends at 199.
        m_findBar->setGeometry(area.left(), area.bottom() + 1 - barHeight, area.width(), barHeight);
        m_findBar->raise();
    }
}

void NativeTextEditor::resizeEvent(QResizeEvent *event) {
    PlainTextEditor::resizeEvent(event);
    // No layout manages the bar, so it is moved and widened by hand.
    placeFindBar();
}

bool NativeTextEditor::findMatch(bool backward) {
    // Qt searches forward from the end of a selection and backward from its start, so repeated
    // calls step past the match selected last.
    return findFrom(textCursor(), backward);
}

bool NativeTextEditor::findFrom(QTextCursor from, bool backward) {
    const QString needle = m_findBar->searchText();
    if (needle.isEmpty()) {
        // An empty search text is not shown as a failed search, though the result is false because
        // nothing was selected.
        m_findBar->setFound(true);
        return false;
    }
    // Without the case-sensitive flag, "the" also finds "The".
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document()->find(needle, from, flags);
    if (found.isNull()) {
        QTextCursor wrapped(document());
        // Nothing lies ahead, so one more search starts from the opposite end. It may come back to
        // the match already selected if that is the only one.
        wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document()->find(needle, wrapped, flags);
    }
    if (!found.isNull()) {
        setTextCursor(found);
        ensureCursorVisible();
    }
    m_findBar->setFound(!found.isNull());
    return !found.isNull();
}
