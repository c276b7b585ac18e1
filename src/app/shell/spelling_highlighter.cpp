/*
 * Marks misspelt words block by block: SpellingWords picks the words that count, the dictionary
 * judges them. Fence state passes down the document through the block states, each block starting
 * from what the one before stored. The word at the typing position stays unmarked until the
 * position leaves it; misspeltWordAt does not make that exception.
 */
#include "shell/spelling_highlighter.h"

#include "platform/spell_dictionary.h"

namespace {

// Block states: whether the block ends inside fenced code.
constexpr int outsideFence = 0;
constexpr int insideFence = 1;

} // namespace

SpellingHighlighter::SpellingHighlighter(std::shared_ptr<SpellDictionary> dictionary, QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_dictionary(std::move(dictionary)) {
    m_misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_misspelt.setUnderlineColor(QColor(0xFF, 0x45, 0x3A));
}

// Every verdict may change, so the whole document is redone. With a null dictionary this also
// clears the old underlines, since highlightBlock then sets no format.
void SpellingHighlighter::setDictionary(std::shared_ptr<SpellDictionary> dictionary) {
    m_dictionary = std::move(dictionary);
    rehighlight();
}

bool SpellingHighlighter::isMisspelt(const QString &word) const {
    return m_dictionary && !m_dictionary->isCorrect(word);
}

// The previous block's state covers the fence's body and closing line; the text test adds the
// opening line. The first block has no predecessor, whose state reads as -1, so outside.
bool SpellingHighlighter::isInFencedCode(const QTextBlock &block) {
    return block.previous().userState() == insideFence || SpellingWords::isFenceLine(block.text());
}

std::optional<SpellingWords::Range> SpellingHighlighter::misspeltWordAt(const QTextBlock &block,
                                                                        qsizetype column) const {
    if (!m_dictionary || isInFencedCode(block)) {
        return std::nullopt;
    }
    const QString line = block.text();
    for (const SpellingWords::Range &word : SpellingWords::checkableWords(line)) {
        if (column >= word.start && column <= word.end()) {
            if (isMisspelt(line.mid(word.start, word.length))) {
                return word;
            }
            // Checkable words never touch each other, so no later word can hold this column.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SpellingHighlighter::setTypingPosition(int position) {
    if (position == m_typingPosition) {
        return;
    }
    const QTextBlock before = m_typingPosition >= 0 ? document()->findBlock(m_typingPosition) : QTextBlock();
    // Must be set before the blocks are redone, because highlightBlock reads it.
    m_typingPosition = position;
    const QTextBlock now = position >= 0 ? document()->findBlock(position) : QTextBlock();
    if (before.isValid()) {
        rehighlightBlock(before);
    }
    if (now.isValid() && now != before) {
        rehighlightBlock(now);
    }
}

void SpellingHighlighter::highlightBlock(const QString &text) {
    const bool fenced = previousBlockState() == insideFence;
    const bool fenceLine = SpellingWords::isFenceLine(text);
    // A fence line flips the state, other lines pass it on: outside plus "```" gives inside,
    // inside plus "```" gives outside. Stored before the early return, as the next block needs it
    // even without a dictionary.
    setCurrentBlockState(fenced != fenceLine ? insideFence : outsideFence);
    if (!m_dictionary || fenced || fenceLine) {
        return;
    }
    const QTextBlock block = currentBlock();
    // block.length() counts the block separator, so a cursor after the last character still
    // belongs here. A position of -1 fails the first test.
    const bool typingHere =
        m_typingPosition >= block.position() && m_typingPosition < block.position() + block.length();
    const qsizetype typingColumn = m_typingPosition - block.position();
    for (const SpellingWords::Range &word : SpellingWords::checkableWords(text)) {
        if (typingHere && typingColumn >= word.start && typingColumn <= word.end()) {
            continue;
        }
        if (!m_dictionary->isCorrect(text.mid(word.start, word.length))) {
            setFormat(int(word.start), int(word.length), m_misspelt);
        }
    }
}
