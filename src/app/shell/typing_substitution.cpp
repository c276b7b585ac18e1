/*
 * Decides, after each typed character, whether the end of the line needs a typographic quote or
 * dash. It edits nothing: the caller gets the range to replace and its new text, or nullopt to
 * leave the line alone.
 */
#include "shell/typing_substitution.h"

#include "platform/text.h"
#include "shell/spelling_words.h"

namespace TypingSubstitution {

namespace {

constexpr char16_t leftDouble = 0x201C;
constexpr char16_t rightDouble = 0x201D;
constexpr char16_t leftSingle = 0x2018;
constexpr char16_t rightSingle = 0x2019;
constexpr char16_t enDash = 0x2013;
constexpr char16_t emDash = 0x2014;

// A quote typed after these opens; after anything else it closes (or is an apostrophe).
bool opensAfter(QChar previous) {
    // The curly quotes are listed because earlier quotes were already replaced: a ' typed after “
    // becomes ‘.
    static const QString openers = QStringLiteral("([{<\u2013\u2014\u201C\u2018\"'");
    return Text::isWhiteSpace(previous.unicode()) || openers.contains(previous);
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber();
}

} // namespace

std::optional<Replacement> afterTyping(QStringView line, bool insideFence) {
    const qsizetype n = line.size();
    // The empty test must come first, since first(n - 1) needs at least one character.
    if (n == 0 || insideFence || SpellingWords::isFenceLine(line) ||
        SpellingWords::endsInsideInlineCode(line.first(n - 1))) {
        return std::nullopt;
    }
    const QChar typed = line.at(n - 1);
    if (typed == QLatin1Char('"') || typed == QLatin1Char('\'')) {
        const bool opening = n == 1 || opensAfter(line.at(n - 2));
        const bool isDouble = typed == QLatin1Char('"');
        const char16_t quote =
            isDouble ? (opening ? leftDouble : rightDouble) : (opening ? leftSingle : rightSingle);
        return Replacement{n - 1, 1, QString(QChar(quote))};
    }
    // "x--y": the dash is decided once the character after the hyphens is typed.
    if (n >= 4 && line.at(n - 2) == QLatin1Char('-') && line.at(n - 3) == QLatin1Char('-')) {
        const QChar before = line.at(n - 4);
        // "a--b" has n = 4 and gives {1, 2, —}, which leaves the typed "b" in place.
        if (isWordCharacter(before) && isWordCharacter(typed)) {
            return Replacement{n - 3, 2, QString(QChar(emDash))};
        }
        // "a -- " gives {2, 2, –}. The non-space required before the first space keeps hyphens
        // that follow only indentation as they are.
        if (n >= 5 && before == QLatin1Char(' ') && typed == QLatin1Char(' ') &&
            !Text::isWhiteSpace(line.at(n - 5).unicode())) {
            return Replacement{n - 3, 2, QString(QChar(enDash))};
        }
    }
    return std::nullopt;
}

} // namespace TypingSubstitution
