/*
 * Checks words and offers corrections with a Hunspell dictionary found in the shared data folders.
 * standard picks and loads the dictionary once, and standardLater does the same on a worker
 * thread. Text passes through encode and decode because Hunspell works in the dictionary's own
 * encoding. isCorrect remembers its verdicts in m_known, which also serves transpositions.
 */
#include "platform/spell_dictionary.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QtConcurrent>

#include <hunspell.hxx>

namespace {

// Words are checked again and again as blocks are re-highlighted; the cache stays small enough.
constexpr qsizetype knownWordLimit = 20000;

// Returns the affix path first and the word list second, the order open expects.
std::optional<std::pair<QString, QString>> locateDictionary(const QString &name) {
    const QStringList folders{QStringLiteral("hunspell"), QStringLiteral("myspell"),
                              QStringLiteral("myspell/dicts")};
    for (const QString &folder : folders) {
        const QString dic = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   folder + QLatin1Char('/') + name + QStringLiteral(".dic"));
        if (dic.isEmpty()) {
            continue;
        }
        // Dropping four characters turns "en_US.dic" into "en_US", so the .aff file is looked for
        // in the same folder. A word list without one is passed over and the next folder is tried.
        const QString aff = dic.chopped(4) + QStringLiteral(".aff");
        if (QFileInfo::exists(aff)) {
            return std::pair(aff, dic);
        }
    }
    return std::nullopt;
}

} // namespace

// m_utf8 asks m_hunspell for its encoding, so m_hunspell must stay declared before it, and the
// pointer must not be null.
SpellDictionary::SpellDictionary(std::unique_ptr<Hunspell> hunspell)
    : m_hunspell(std::move(hunspell))
    , m_utf8(QString::fromStdString(m_hunspell->get_dict_encoding())
                 .compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0) {}

SpellDictionary::~SpellDictionary() = default;

std::unique_ptr<SpellDictionary> SpellDictionary::open(const QString &affixPath,
                                                       const QString &dictionaryPath) {
    if (!QFileInfo(affixPath).isFile() || !QFileInfo(dictionaryPath).isFile()) {
        return nullptr;
    }
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixPath).constData(),
                                               QFile::encodeName(dictionaryPath).constData());
    return std::unique_ptr<SpellDictionary>(new SpellDictionary(std::move(hunspell)));
}

std::shared_ptr<SpellDictionary> SpellDictionary::standard() {
    // Initialising a static is thread-safe: a call made while the worker is still loading waits
    // and gets the same object. A null result is kept as well, so a dictionary installed later is
    // not noticed by this process.
    static const std::shared_ptr<SpellDictionary> dictionary = []() -> std::shared_ptr<SpellDictionary> {
        for (const QString &name : {QLocale::system().name(), QStringLiteral("en_US")}) {
            if (const auto paths = locateDictionary(name)) {
                if (auto opened = open(paths->first, paths->second)) {
                    return opened;
                }
            }
        }
        return nullptr;
    }();
    return dictionary;
}

QFuture<std::shared_ptr<SpellDictionary>> SpellDictionary::standardLater() {
    return QtConcurrent::run(&SpellDictionary::standard);
}

std::string SpellDictionary::encode(const QString &text) const {
    // Characters outside Latin-1 are lost in the second case, which is why isCorrect first
    // compares the word with its round trip.
    return m_utf8 ? text.toStdString() : text.toLatin1().toStdString();
}

QString SpellDictionary::decode(const std::string &bytes) const {
    return m_utf8 ? QString::fromStdString(bytes)
                  : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool SpellDictionary::isCorrect(const QString &word) const {
    if (const auto known = m_known.constFind(word); known != m_known.cend()) {
        return *known;
    }
    // A word the dictionary's encoding cannot hold is not judged.
    const bool correct =
        (!m_utf8 && QString::fromLatin1(word.toLatin1()) != word) || m_hunspell->spell(encode(word));
    // The whole cache is dropped at the limit: with 20000 entries, the next new word becomes the
    // only one. Dropped words just cost another lookup.
    if (m_known.size() >= knownWordLimit) {
        m_known.clear();
    }
    m_known.insert(word, correct);
    return correct;
}

QStringList SpellDictionary::suggestions(const QString &word) const {
    QStringList result;
    for (const std::string &suggestion : m_hunspell->suggest(encode(word))) {
        result.append(decode(suggestion));
    }
    return result;
}

QStringList SpellDictionary::transpositions(const QString &word) const {
    QStringList words;
    // For "teh" this tries "eth" and "the". Words of fewer than two characters never enter the
    // loop.
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        const QChar a = word.at(i);
        const QChar b = word.at(i + 1);
        // Swapping two equal letters would only give the word itself back.
        if (a == b || !a.isLetter() || !b.isLetter()) {
            continue;
        }
        QString swapped = word;
        swapped[i] = b;
        swapped[i + 1] = a;
        if (isCorrect(swapped) && !words.contains(swapped)) {
            words.append(swapped);
        }
    }
    return words;
}
