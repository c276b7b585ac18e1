/*
 * Pins down the text helpers on input where bytes, UTF-16 units, code points and visible
 * characters differ. It covers trimming, line splitting, counting and cutting, ordering, digest
 * recognition and search folding. Each helper is called directly on literal strings and no state
 * is shared, so the tests can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

TEST(Text, TrimsUnicodeWhiteSpaceAndLineEnds)
{
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("  a b \n"), QStringLiteral("a b")},
        {QString::fromUtf8("\u3000\u00A0idea\u2028\u0085"), QStringLiteral("idea")},
        {QStringLiteral("\r\n\t"), QString()},
        {QString(), QString()},
        {QString::fromUtf8("\u200Bx"), QString::fromUtf8("\u200Bx")}, // zero-width space is not white space
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Text::trimmed(c.input), c.expected) << c.input.toStdString();
        // Blank means exactly that trimming leaves nothing, so the expected value comes from the
        // trimmed text. A null string counts as blank; a lone zero-width space before "x" does not
        // vanish.
        EXPECT_EQ(Text::isBlank(c.input), c.expected.isEmpty()) << c.input.toStdString();
    }
}

TEST(Text, CollapsesWhiteSpaceRuns)
{
    // A run becomes one space whatever it is made of, "\r\n" included, while runs at either end
    // disappear.
    EXPECT_EQ(Text::collapseWhiteSpace(QStringLiteral("  a\t\tb\r\nc  ")), QStringLiteral("a b c"));
    EXPECT_EQ(Text::collapseWhiteSpace(QStringLiteral(" \n ")), QString());
}

TEST(Text, SplitsAtEveryNewlineCharacterWithCrLfAsOne)
{
    // Eight separators give nine lines. Treating "\r\n" as two would add an empty line between "b"
    // and "c".
    const QString text = QString::fromUtf8("a\nb\r\nc\rd\u000Be\u000Cf\u0085g\u2028h\u2029i");
    EXPECT_EQ(Text::splitLines(text),
              (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // Two newlines in a row are two separators, so the empty line between them is kept.
    EXPECT_EQ(Text::splitLines(QStringLiteral("x\n\ny")), (QStringList{"x", "", "y"}));
}

TEST(Text, CountsAndCutsUserPerceivedCharacters)
{
    // Three emoji joined by zero-width joiners: 8 UTF-16 units but one visible character. The
    // accented "e" below is 2 units and also one character, so with "ab" the count is 1 + 1 + 2 =
    // 4.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString accented = QString::fromUtf8("e\u0301");
    EXPECT_EQ(Text::characterCount(family + accented + QStringLiteral("ab")), 4);
    EXPECT_EQ(Text::prefixCharacters(family + accented + QStringLiteral("ab"), 2), family + accented);
    // A limit beyond the end returns the whole text.
    EXPECT_EQ(Text::prefixCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));

    const QString long300 = QString(300, QLatin1Char('x'));
    // The dots count towards the limit: 300 characters become 237 plus "...", which is 240.
    const QString cut = Text::truncatedWithEllipsis(long300, 240);
    EXPECT_EQ(cut.size(), 240);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_EQ(Text::truncatedWithEllipsis(QString(240, QLatin1Char('x')), 240).size(), 240);
}

TEST(Text, OrdersByUnicodeScalars)
{
    const QString supplementary = QString::fromUtf8("\U0001F600"); // surrogate pair in UTF-16
    // In UTF-16 the emoji starts with unit D83D, which is below E000, so comparing units would put
    // it first. By code point 1F600 is above E000, and the order is reversed.
    const QString privateUse = QString::fromUtf8("\uE000");
    EXPECT_TRUE(Text::scalarLess(privateUse, supplementary));
    EXPECT_FALSE(Text::scalarLess(supplementary, privateUse));
    // Plain code point order without case rules: "B" is 42 and "a" is 61 in hexadecimal. A text
    // that is a prefix of another comes first.
    EXPECT_TRUE(Text::scalarLess(QStringLiteral("B"), QStringLiteral("a")));
    EXPECT_TRUE(Text::scalarLess(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_EQ(Text::compareScalars(QStringLiteral("x"), QStringLiteral("x")), 0);
}

TEST(Text, TellsADigestTextByLengthAndLowerCaseHexDigits)
{
    // 16 digits four times make the 64 that a SHA-256 digest has in hexadecimal. The cases below
    // try 63 and 65 digits, capitals, and wrong characters at the full length.
    const QString digest = QStringLiteral("0123456789abcdef").repeated(4);
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {digest, true},
        {digest.chopped(1), false},
        {digest + u'0', false},
        {digest.toUpper(), false},
        {digest.left(63) + u'g', false},
        {digest.left(62) + QStringLiteral(".."), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Text::isSha256Hex(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(Text, SearchFoldingMatchesComposedDecomposedAndAnyCase)
{
    struct Case {
        const char *text;
        const char *query;
        bool matches;
    };
    const Case cases[] = {
        {"caf\u00e9 au lait", "cafe\u0301", true},       // precomposed text, decomposed query
        {"cafe\u0301 au lait", "caf\u00e9", true},       // decomposed text, precomposed query
        {"CAF\u00c9", "caf\u00e9", true},                // case of an accented letter
        {"Cafe\u0301", "CAF\u00c9", true},
        {"Stra\u00dfe", "STRASSE", true},                // full case folding
        {"\u00c5ngstr\u00f6m", "A\u030angstro\u0308m", true},
        {"cafe", "caf\u00e9", false},                    // accents still count, both ways
        {"cafe\u0301", "cafe", false},
        {"\u4fee\u590dBug", "bug", true},
        {"Plain ASCII", "ascii", true},
    };
    for (const Case &c : cases) {
        // Both sides must be folded, since folding may change length: "ß" becomes "ss", so
        // "Straße" can match "STRASSE". An accent must stay bound to its letter, or "cafe" would
        // be found inside a decomposed "café".
        const bool found = Text::searchFolded(QString::fromUtf8(c.text)).contains(Text::searchFolded(QString::fromUtf8(c.query)));
        EXPECT_EQ(found, c.matches) << c.text << " / " << c.query;
    }
}
