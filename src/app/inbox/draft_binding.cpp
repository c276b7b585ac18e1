/*
 * Keeps an editor and the store's draft equal through one connection each way, after loading the
 * draft once. Each connection has one object as sender and the other as context, so it ends when
 * either is destroyed.
 */
#include "inbox/draft_binding.h"

#include "store/larkspur_store.h"

#include <QPlainTextEdit>

void bindDraftEditor(QPlainTextEdit *editor, LarkspurStore &store) {
    editor->setPlainText(store.draftText());
    QObject::connect(editor, &QPlainTextEdit::textChanged, &store, [editor, &store] {
        const QString text = editor->toPlainText();
        if (text != store.draftText()) {
            store.setDraftText(text);
        }
        // The store may refuse the change (a delivery running): show what it kept.
        if (store.draftText() != editor->toPlainText()) {
            // Unblocked, putting the kept text back would run this handler again.
            QSignalBlocker blocker(editor);
            editor->setPlainText(store.draftText());
            editor->moveCursor(QTextCursor::End);
        }
    });
    QObject::connect(&store, &LarkspurStore::draftTextChanged, editor, [editor, &store] {
        if (editor->toPlainText() == store.draftText()) {
            return;
        }
        QSignalBlocker blocker(editor);
        const int position = editor->textCursor().position();
        editor->setPlainText(store.draftText());
        QTextCursor cursor = editor->textCursor();
        // The new draft may be shorter than the old one: a cursor at 12 lands at 5 in a draft of 5
        // characters.
        cursor.setPosition(qMin(position, int(store.draftText().size())));
        editor->setTextCursor(cursor);
    });
}
