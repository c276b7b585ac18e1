#include "l10n/l10n.h"

#include "l10n/l10n_table.h"
#include "platform/user_defaults.h"

#include <QHash>

#include <mutex>

namespace {

// Built on the first English lookup; only read afterwards.
const QHash<QString, QString> &englishTable() {
    static const QHash<QString, QString> table = [] {
        const auto entries = l10nTableEntries();
        QHash<QString, QString> built;
        built.reserve(qsizetype(entries.size()));
        for (const L10nTableEntry &entry : entries) {
            built.insert(QString::fromUtf16(entry.chinese), QString::fromUtf16(entry.english));
        }
        return built;
    }();
    return table;
}

} // namespace

AppLanguage L10n::language() {
    // Lookups may come from worker threads; the standard settings object is shared.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    UserDefaults &defaults = UserDefaults::standard();
    // Picks up a value another process wrote; without a change on disk this is a stat.
    defaults.reload();
    const std::optional<QString> stored = defaults.string(preferenceKey());
    return stored && *stored == u"zh-Hans" ? AppLanguage::mandarin : AppLanguage::english;
}

QString L10n::text(const QString &chinese, std::optional<AppLanguage> language) {
    if ((language ? *language : L10n::language()) == AppLanguage::mandarin) {
        return chinese;
    }
    const QHash<QString, QString> &table = englishTable();
    const auto found = table.constFind(chinese);
    return found != table.constEnd() ? *found : chinese;
}
