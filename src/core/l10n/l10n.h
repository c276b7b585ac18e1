#pragma once

#include "l10n/app_language.h"

#include <QString>

#include <optional>

// The two-language text layer. Every user-facing text is written in Chinese and is
// its own key; English comes from one fixed table.
class L10n {
public:
    L10n() = delete;

    // The settings key holding the chosen language's raw value.
    static QString preferenceKey() { return QStringLiteral("Quenby.interfaceLanguage"); }

    // Read from the standard settings at every call, never cached, so a switch
    // written by any settings instance or another process applies to the next
    // lookup. Only the exact value "zh-Hans" gives mandarin.
    static AppLanguage language();

    // The text to show for a Chinese key: the key itself in Chinese; in English the
    // table's text (an empty English text counts as found), or the key when the
    // table has no entry, so already-English texts pass through unchanged.
    static QString text(const QString &chinese, std::optional<AppLanguage> language = std::nullopt);

    // A number and the word it counts, one space apart: "0 ideas", "1 idea", "2 ideas";
    // "1 条想法" in Chinese, which has one form. `unit` is the Chinese key, whose English
    // text is the plural; English takes the singular for exactly one.
    static QString count(qint64 number, const QString &unit,
                         std::optional<AppLanguage> language = std::nullopt);
};
