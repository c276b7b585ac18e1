#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// One Hunspell dictionary: whether a word is spelt right and what it might have meant.
// Main thread only (Hunspell is not thread-safe).
class SpellDictionary {
public:
    ~SpellDictionary();
    SpellDictionary(const SpellDictionary &) = delete;
    SpellDictionary &operator=(const SpellDictionary &) = delete;

    // The dictionary in the given .aff/.dic pair; none when either file is missing.
    static std::unique_ptr<SpellDictionary> open(const QString &affixPath, const QString &dictionaryPath);
    // The dictionary for the system's language from the shared hunspell folders, else
    // American English; loaded once per process. None when no dictionary is installed.
    static std::shared_ptr<SpellDictionary> standard();
    // The same, loaded on a worker thread (loading takes about a tenth of a second).
    static QFuture<std::shared_ptr<SpellDictionary>> standardLater();

    bool isCorrect(const QString &word) const;
    // Best guess first. Takes tens of milliseconds.
    QStringList suggestions(const QString &word) const;
    // The dictionary words made by swapping two neighbouring letters of the word, each once.
    // Cheap enough to ask while typing.
    QStringList transpositions(const QString &word) const;

private:
    explicit SpellDictionary(std::unique_ptr<Hunspell> hunspell);
    std::string encode(const QString &text) const;
    QString decode(const std::string &bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    mutable QHash<QString, bool> m_known;
};
