#pragma once

class LarkspurStore;
class QPlainTextEdit;

// Two-way binding of an editor to the store's one composer draft.
void bindDraftEditor(QPlainTextEdit *editor, LarkspurStore &store);
