#pragma once

#include <QString>
#include <QStringList>

// Unicode text rules shared by the store, the bridge and the views.
namespace Text {

// True for a Unicode White_Space character (spaces, tabs, line ends, U+0085, U+2028, U+2029, …).
bool isWhiteSpace(char32_t c);
// Trims white space and line ends at both ends.
QString trimmed(const QString &text);
// True when the text is empty after trimming.
bool isBlank(const QString &text);
// Splits at every run of white space, drops empty pieces and joins with one space.
QString collapseWhiteSpace(const QString &text);
// Splits at every newline character (LF, VT, FF, CR, CRLF as one, U+0085, U+2028, U+2029).
// Empty lines are kept; callers that drop them say so.
QStringList splitLines(const QString &text);
// Number of user-perceived characters (grapheme clusters).
qsizetype characterCount(const QString &text);
// The first `count` user-perceived characters.
QString prefixCharacters(const QString &text, qsizetype count);
// The longest start of at most `units` UTF-16 code units that ends between two user-perceived
// characters, never inside one or inside a surrogate pair. Looks no further than the cut.
QString prefixWithinUnits(const QString &text, qsizetype units);
// Cuts to `limit` user-perceived characters: longer texts keep limit-3 and gain "...".
QString truncatedWithEllipsis(const QString &text, qsizetype limit);
// The value of one hexadecimal digit of either case, or -1.
int hexDigitValue(char c);
// Exactly 64 lower-case hexadecimal digits: a SHA-256 digest as it is written in files and names.
bool isSha256Hex(const QString &text);
// The form both sides of a text search take: case folded and canonically composed, so that
// "É" finds "é" and a precomposed "é" finds "e" + U+0301 and the other way round.
// A search matches when the folded text contains the folded query.
QString searchFolded(const QString &text);
// Orders by Unicode scalar values (not UTF-16 code units).
int compareScalars(const QString &a, const QString &b);
inline bool scalarLess(const QString &a, const QString &b) {
    return compareScalars(a, b) < 0;
}

} // namespace Text
