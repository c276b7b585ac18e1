/*
 * Cuts a line of text into the words that spelling should judge. checkableWords jumps over inline
 * code, splits the rest at whitespace into chunks, drops a chunk whole if it looks like code, and
 * takes Latin words from what remains. Inline code is found by pairing backtick runs, which also
 * answers whether a text ends inside an open span. Ranges are offsets into the line passed in, and
 * nothing is remembered between calls, so a fence spanning several lines is for the caller to
 * track.
 */
#include "shell/spelling_words.h"

#include "platform/text.h"

#include <QChar>

namespace SpellingWords {

namespace {

bool isApostrophe(QChar c) {
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool isLatinLetter(QChar c) {
    return c.isLetter() && c.script() == QChar::Script_Latin;
}

// Characters that make a whitespace-separated chunk look like code, a path, an address or a flag.
bool isCodeCharacter(QChar c) {
    // One such character rules out the whole chunk, so "utf8" is skipped for its digit. The
    // backtick is listed because an unclosed run is not a code span and stays in its chunk.
    static const QString marks = QStringLiteral("/\\_@#$%^&*=+<>{}[]|~`");
    return marks.contains(c) || c.isDigit();
}

bool looksLikeCode(QStringView chunk) {
    if (chunk.startsWith(QLatin1Char('-'))) {
        return true;
    }
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const QChar c = chunk.at(i);
        if (isCodeCharacter(c)) {
            return true;
        }
        // "file.txt", "std::move", "http:" — but not a sentence's full stop or colon.
        const bool joins = c == QLatin1Char('.') || c == QLatin1Char(':');
        // The bounds tests come first so both neighbours exist. In "e.g." the first stop sits
        // between two letters and makes the chunk code; in "end." the stop is last and does not.
        if (joins && i > 0 && i + 1 < chunk.size() && chunk.at(i - 1).isLetterOrNumber() &&
            (chunk.at(i + 1).isLetterOrNumber() || chunk.at(i + 1) == QLatin1Char(':'))) {
            return true;
        }
    }
    return false;
}

// Runs of backticks: start and length.
QList<Range> backtickRuns(QStringView text) {
    QList<Range> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text.at(i) == QLatin1Char('`')) {
            ++i;
        }
        runs.append({start, i - start});
    }
    return runs;
}

// Pairs each opening run with the next run of the same length; `open` gets an unclosed run.
QList<Range> pairRuns(QStringView text, std::optional<Range> *open) {
    // For "`` a ` b ``" the runs have lengths 2, 1 and 2: the first pairs with the third, giving
    // start 0 and length 11, and the single backtick between them is plain content.
    const QList<Range> runs = backtickRuns(text);
    QList<Range> spans;
    qsizetype i = 0;
    while (i < runs.size()) {
        qsizetype closing = i + 1;
        while (closing < runs.size() && runs.at(closing).length != runs.at(i).length) {
            ++closing;
        }
        if (closing == runs.size()) {
            // Only the first unclosed run is kept. The search goes on from the next run, so later
            // runs can still form spans.
            if (open && !open->has_value()) {
                *open = runs.at(i);
            }
            ++i;
            continue;
        }
        spans.append({runs.at(i).start, runs.at(closing).end() - runs.at(i).start});
        i = closing + 1;
    }
    return spans;
}

// Takes the words from one chunk. Indexes refer to the whole line, so the ranges need no shifting,
// but neighbours are looked at only within the chunk.
void appendWordsOfChunk(QStringView line, qsizetype chunkStart, qsizetype chunkEnd, QList<Range> &words) {
    qsizetype i = chunkStart;
    while (i < chunkEnd) {
        if (!isLatinLetter(line.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype uppercase = 0;
        while (i < chunkEnd) {
            const QChar c = line.at(i);
            if (isLatinLetter(c)) {
                uppercase += c.isUpper() ? 1 : 0;
                ++i;
            } else if (c.isMark() && i > start) {
                // A combining mark stays with its letter, so a decomposed accent does not split
                // the word.
                ++i;
            } else if (isApostrophe(c) && i + 1 < chunkEnd && isLatinLetter(line.at(i + 1))) {
                // An apostrophe belongs to the word only before another Latin letter: "don't" is
                // one word of length 5, while "dogs'" ends at length 4.
                ++i;
            } else {
                break;
            }
        }
        const bool touchesOtherLetters = (start > chunkStart && line.at(start - 1).isLetterOrNumber()) ||
                                         (i < chunkEnd && line.at(i).isLetterOrNumber());
        // One letter, acronyms and camelCase names, and words glued to other scripts are not judged.
        if (i - start > 1 && uppercase <= 1 && (uppercase == 0 || line.at(start).isUpper()) &&
            !touchesOtherLetters) {
            words.append({start, i - start});
        }
    }
}

} // namespace

// Trimming lets indented fences count, and the prefix test lets a language name follow, as in
// "```cpp".
bool isFenceLine(QStringView line) {
    const QString trimmed = Text::trimmed(line.toString());
    return trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~"));
}

QList<Range> inlineCodeSpans(QStringView line) {
    return pairRuns(line, nullptr);
}

bool endsInsideInlineCode(QStringView text) {
    std::optional<Range> open;
    pairRuns(text, &open);
    return open.has_value();
}

QList<Range> checkableWords(QStringView line) {
    if (isFenceLine(line)) {
        return {};
    }
    const QList<Range> code = inlineCodeSpans(line);
    QList<Range> words;
    qsizetype i = 0;
    qsizetype nextCode = 0;
    while (i < line.size()) {
        // Spans are in order and do not overlap, so one index to the next span is enough.
        if (nextCode < code.size() && i >= code.at(nextCode).start) {
            i = std::max(i, code.at(nextCode).end());
            ++nextCode;
            continue;
        }
        if (Text::isWhiteSpace(line.at(i).unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // A chunk also ends where code begins: "run`ls`now" yields "run" at 0 and "now" at 7,
        // never one chunk across the span.
        const qsizetype limit = nextCode < code.size() ? code.at(nextCode).start : line.size();
        while (i < limit && !Text::isWhiteSpace(line.at(i).unicode())) {
            ++i;
        }
        if (!looksLikeCode(line.mid(start, i - start))) {
            appendWordsOfChunk(line, start, i, words);
        }
    }
    return words;
}

} // namespace SpellingWords
