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

// The English singular of each counted word; the table holds the plural.
struct SingularEntry {
    const char16_t *chinese;
    const char16_t *english;
};

constexpr SingularEntry singulars[] = {
    {u"条想法", u"idea"},
    {u"个会话", u"session"},
    {u"条待处理想法", u"pending idea"},
};

std::optional<QString> englishSingular(const QString &unit) {
    for (const SingularEntry &entry : singulars) {
        if (unit == QStringView(entry.chinese)) {
            return QString::fromUtf16(entry.english);
        }
    }
    return std::nullopt;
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

QString L10n::count(qint64 number, const QString &unit, std::optional<AppLanguage> language) {
    const AppLanguage shown = language ? *language : L10n::language();
    const std::optional<QString> singular =
        shown == AppLanguage::english && number == 1 ? englishSingular(unit) : std::nullopt;
    return QString::number(number) + QLatin1Char(' ') + singular.value_or(text(unit, shown));
}
