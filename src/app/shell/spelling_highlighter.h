#pragma once

#include "shell/spelling_words.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <memory>

class SpellDictionary;

// Underlines misspelt words. The document re-highlights only the blocks that changed (and
// the ones after, while a code fence opens or closes), so typing stays cheap.
class SpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    SpellingHighlighter(std::shared_ptr<SpellDictionary> dictionary, QTextDocument *document);

    // None turns spell checking off.
    void setDictionary(std::shared_ptr<SpellDictionary> dictionary);
    SpellDictionary *dictionary() const { return m_dictionary.get(); }

    // The misspelt word of the block that holds this column (as a start or end), or none.
    std::optional<SpellingWords::Range> misspeltWordAt(const QTextBlock &block, qsizetype column) const;
    // The word touching this document position is being typed and is not judged yet
    // (-1: none). Re-highlights the blocks concerned.
    void setTypingPosition(int position);
    int typingPosition() const { return m_typingPosition; }

    // Whether the block lies in fenced code (its fence lines included).
    static bool isInFencedCode(const QTextBlock &block);
    bool isMisspelt(const QString &word) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    std::shared_ptr<SpellDictionary> m_dictionary;
    QTextCharFormat m_misspelt;
    int m_typingPosition = -1;
};
