/*
 * Both overrides ask one shared check first and hand data on to QPlainTextEdit only when it lists
 * at least one format.
 */
#include "design/plain_text_editor.h"

#include <QMimeData>

namespace {

// A null pointer counts as nothing offered.
bool offersSomething(const QMimeData *source) {
    return source && !source->formats().isEmpty();
}

} // namespace

PlainTextEditor::PlainTextEditor(QWidget *parent)
    : QPlainTextEdit(parent) {}

bool PlainTextEditor::canInsertFromMimeData(const QMimeData *source) const {
    return offersSomething(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEditor::insertFromMimeData(const QMimeData *source) {
    if (offersSomething(source)) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}
