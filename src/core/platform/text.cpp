/*
 * Stateless text helpers that measure in different units: white space and line ends are found by
 * UTF-16 code unit, lengths and cuts go by grapheme cluster, and ordering goes by scalar value.
 * Trimming and collapsing share one white space test, so they agree on what is blank. Truncation
 * combines the cluster count with the cluster prefix, so a letter is not parted from its accents.
 * Arguments are left unchanged and results are returned as strings.
 */
#include "platform/text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Text {

bool isWhiteSpace(char32_t c)
{
    // Every value matched lies below the surrogate range, so callers may test single UTF-16 units:
    // half of a pair never matches.
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text.at(begin).unicode())) {
        ++begin;
    }
    // Stopping at begin keeps the length from going negative: for three spaces begin is already 3,
    // so mid(3, 0) gives an empty text.
    while (end > begin && isWhiteSpace(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!isWhiteSpace(c.unicode())) {
            return false;
        }
    }
    return true;
}

QString collapseWhiteSpace(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isWhiteSpace(c.unicode())) {
            // A space is only noted here and written before the next visible character, so leading
            // and trailing runs vanish: " a \t b " gives "a b".
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) {
            result.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        result.append(c);
    }
    return result;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool isBreak = c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
                             c == 0x2029;
        if (!isBreak) {
            continue;
        }
        lines.append(text.mid(start, i - start));
        // Skipping the LF keeps CRLF from adding an empty line between its two halves.
        if (c == 0x0D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x0A) {
            ++i;
        }
        start = i + 1;
    }
    // The rest is added even when empty: "a\n" gives "a" and "", and an empty text gives one empty
    // line.
    lines.append(text.mid(start));
    return lines;
}

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each call moves to the end of the next cluster, so "e" followed by U+0301 counts as one.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString prefixCharacters(const QString &text, qsizetype count)
{
    if (count <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        position = finder.toNextBoundary();
        // The text ran out before count clusters were seen, so all of it is the prefix.
        if (position == -1) {
            return text;
        }
        ++seen;
    }
    return text.left(position);
}

QString prefixWithinUnits(const QString &text, qsizetype units)
{
    if (text.size() <= units) {
        return text;
    }
    if (units <= 0) {
        return {};
    }
    // The character after the cut decides whether the cut is a boundary; the ones before
    // it give the context. Nothing further is read, however long the text.
    const qsizetype lookAhead = std::min(text.size(), units + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(lookAhead));
    // With "e" + U+0301 and one unit allowed, position 1 falls inside the cluster; the step back
    // reaches 0 and the result is empty.
    finder.setPosition(units);
    if (finder.isAtBoundary()) {
        return text.left(units);
    }
    return text.left(std::max<qsizetype>(finder.toPreviousBoundary(), 0));
}

QString truncatedWithEllipsis(const QString &text, qsizetype limit)
{
    if (characterCount(text) <= limit) {
        return text;
    }
    // The three dots count towards the limit: twelve characters with a limit of 10 keep 7 and end
    // up as 10.
    return prefixCharacters(text, limit - 3) + QStringLiteral("...");
}

QString searchFolded(const QString &text)
{
    const bool ascii =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // For ASCII, lowering gives the same result as the full folding below, without the
    // normalization passes.
    if (ascii) {
        return text.toLower();
    }
    // Decomposed first, so folding sees each letter apart from its marks; then composed again.
    // Upper case first brings in the full foldings ("ß" → "SS" → "ss") that simple folding lacks.
    return text.normalized(QString::NormalizationForm_D)
        .toUpper()
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

int compareScalars(const QString &a, const QString &b)
{
    // Code-unit order equals scalar order except where a surrogate meets U+E000..U+FFFF.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y) {
            continue;
        }
        // Swaps the two ranges so that surrogates sort last. U+FF5E against U+1F600 (first unit
        // 0xD83D) becomes 0xF75E against 0xF83D, so the supplementary character rightly comes
        // second.
        const auto fix = [](char16_t u) -> char32_t {
            if (u >= 0xD800 && u <= 0xDFFF) {
                return char32_t(u) + 0x2000;
            }
            if (u >= 0xE000) {
                return char32_t(u) - 0x800;
            }
            return u;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    // No unit differed, so one text starts the other and the shorter sorts first.
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isSha256Hex(const QString &text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace Text
