/*
 * Runs tables of example lines through two rules for written text: which words of a line get
 * spell-checked, and when a typed quote or dash is replaced by its typographic form. Both look at
 * one line and have to recognise inline code and fences, so that code is left alone. The tables
 * print the line at fault when a case fails.
 */
#include "shell/spelling_words.h"
#include "shell/typing_substitution.h"

#include <gtest/gtest.h>

namespace {

// Cuts the returned ranges out of the line, so a wrong start or length shows up as a wrong word.
QStringList wordsOf(const QString &line) {
    QStringList words;
    for (const SpellingWords::Range &range : SpellingWords::checkableWords(line)) {
        words.append(line.mid(range.start, range.length));
    }
    return words;
}

struct WordsCase {
    const char *line;
    QStringList expected;
};

TEST(SpellingWords, JudgesPlainWordsAndLeavesCodeNamesAndOtherScriptsAlone) {
    // Something that looks like code or a name is dropped whole: foo_bar gives neither foo nor
    // bar, while well-known is split into two words. Single letters are left out too, so "a b"
    // gives an empty list.
    const WordsCase cases[] = {
        {"Fix the recieve path", {"Fix", "the", "recieve", "path"}},
        {"don't stop, well-known.", {"don't", "stop", "well", "known"}},
        {"caf\u00e9 and cafe\u0301", {"caf\u00e9", "and", "cafe\u0301"}},
        {"run `git sttus` now", {"run", "now"}},
        {"ab ``b `c` d`` end", {"ab", "end"}},
        {"open src/app/main.cpp or ~/notes", {"open", "or"}},
        {"call std::move and foo_bar and x2y", {"call", "and", "and"}},
        {"pass --verbose or -v please", {"pass", "or", "please"}},
        {"mail me@example.org at http://example.org", {"mail", "at"}},
        {"NativeTextEditor uses HTTP and iPhone", {"uses", "and"}},
        {"Ends here. Next: one", {"Ends", "here", "Next", "one"}},
        {"\u7528Python\u5199\u4e00\u4e2a\u811a\u672c", {}},
        {"\u4fee\u590d bug \u518d\u8bf4", {"bug"}},
        {"```cpp", {}},
        {"a b", {}},
    };
    for (const WordsCase &c : cases) {
        EXPECT_EQ(wordsOf(QString::fromUtf8(c.line)), c.expected) << c.line;
    }
}

TEST(SpellingWords, KnowsWhereInlineCodeIsStillOpen) {
    EXPECT_TRUE(SpellingWords::endsInsideInlineCode(u"run `git "));
    EXPECT_FALSE(SpellingWords::endsInsideInlineCode(u"run `git` "));
    // A code span closes only with as many backticks as opened it, so the single one here leaves
    // the double one open.
    EXPECT_TRUE(SpellingWords::endsInsideInlineCode(u"``a ` b"));
    EXPECT_TRUE(SpellingWords::isFenceLine(u"  ```python"));
    EXPECT_TRUE(SpellingWords::isFenceLine(u"~~~"));
    // Backticks after other text don't make a fence; only leading spaces may come before them.
    EXPECT_FALSE(SpellingWords::isFenceLine(u"say ```"));
}

struct SubstitutionCase {
    const char *line; // the line up to and including the character just typed
    bool insideFence;
    // Start, length and new text of the replacement, or none when the line stays as typed.
    std::optional<TypingSubstitution::Replacement> expected;
};

TEST(TypingSubstitution, MakesQuotesAndDashesTypographicOutsideCode) {
    using R = TypingSubstitution::Replacement;
    // The start is that of the replaced characters, not of the last one typed. In "a--b" the
    // dashes at 1 and 2 become one long dash only once the b is there, and "one -- " gets the
    // shorter dash at 4 once the space follows.
    const SubstitutionCase cases[] = {
        {"\"", false, R{0, 1, QStringLiteral("\u201C")}},
        {"say \"", false, R{4, 1, QStringLiteral("\u201C")}},
        {"say \u201Chi\"", false, R{7, 1, QStringLiteral("\u201D")}},
        {"(\"", false, R{1, 1, QStringLiteral("\u201C")}},
        {"'", false, R{0, 1, QStringLiteral("\u2018")}},
        {"don'", false, R{3, 1, QStringLiteral("\u2019")}},
        {"\u2018x'", false, R{2, 1, QStringLiteral("\u2019")}},
        {"a--b", false, R{1, 2, QStringLiteral("\u2014")}},
        {"one -- ", false, R{4, 2, QStringLiteral("\u2013")}},
        {"a--", false, std::nullopt},     // waits for the next character
        {"run --v", false, std::nullopt}, // a flag
        {"a---b", false, std::nullopt},   // a rule, not a dash
        {" -- ", false, std::nullopt},    // nothing before it
        {"run `echo \"", false, std::nullopt},
        {"run `a` \"", false, R{8, 1, QStringLiteral("\u201C")}},
        {"echo \"", true, std::nullopt},
        {"```\"", false, std::nullopt},
        {"plain", false, std::nullopt},
    };
    for (const SubstitutionCase &c : cases) {
        EXPECT_EQ(TypingSubstitution::afterTyping(QString::fromUtf8(c.line), c.insideFence), c.expected)
            << c.line;
    }
}

} // namespace
