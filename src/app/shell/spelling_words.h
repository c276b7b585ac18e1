#pragma once

#include <QList>
#include <QStringView>

// Where spelling looks in a line of text. Only words of Latin letters are judged; Chinese
// and other scripts, code spans, fenced code, identifiers, paths, addresses and command-line
// flags are left alone, since the text is mostly written for coding agents.
namespace SpellingWords {

struct Range {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    bool operator==(const Range &) const = default;
};

// True for a line that opens or closes a fenced code block ("```" or "~~~").
bool isFenceLine(QStringView line);
// The spans of inline code ("`…`", any run length) in a line, backticks included.
QList<Range> inlineCodeSpans(QStringView line);
// True when the end of the text lies inside inline code: a backtick run opened and not yet closed.
bool endsInsideInlineCode(QStringView text);
// The words of one line outside fenced code that spelling judges, in order.
QList<Range> checkableWords(QStringView line);

} // namespace SpellingWords
