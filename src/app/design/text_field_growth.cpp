#include "design/text_field_growth.h"

#include "design/line_limited_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

qreal linesHeight(const QPlainTextEdit *editor, int minimumLines, int maximumLines) {
    const QTextDocument *document = editor->document();
    qreal height = 0;
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid() && lines < maximumLines;
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        const int count = layout ? layout->lineCount() : 0;
        if (count == 0) {
            height += measuredLineHeight(block.text(), editor->font());
            ++lines;
            continue;
        }
        for (int index = 0; index < count && lines < maximumLines; ++index, ++lines) {
            height += layout->lineAt(index).height();
        }
    }
    const qreal emptyLine = measuredLineHeight(QString(), editor->font());
    if (document->isEmpty()) {
        // The placeholder stands in for the text and may be drawn by a taller font.
        height = std::max(height, measuredLineHeight(editor->placeholderText(), editor->font()));
    }
    for (; lines < minimumLines; ++lines) {
        height += emptyLine;
    }
    return height;
}

} // namespace

void growWithText(QPlainTextEdit *editor, int minimumLines, int maximumLines) {
    const auto update = [editor, minimumLines, maximumLines] {
        const int frame = qCeil(editor->document()->documentMargin() * 2) + editor->frameWidth() * 2;
        // One pixel more than the lines: an editor exactly as tall as its text still scrolls
        // its first line away.
        editor->setFixedHeight(qCeil(linesHeight(editor, minimumLines, maximumLines)) + frame + 1);
    };
    // The document's size counts lines, so a line that turns taller without wrapping only
    // shows in the text change.
    QObject::connect(editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     editor, update);
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, update);
    update();
}
