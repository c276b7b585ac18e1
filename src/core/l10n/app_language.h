#pragma once

#include <QString>

#include <array>
#include <optional>

// The interface language. English is the default; Chinese texts are their own keys.
enum class AppLanguage {
    english,
    mandarin,
};

// In the order the language menus list them.
inline constexpr std::array<AppLanguage, 2> allAppLanguages{AppLanguage::english, AppLanguage::mandarin};

// "en" or "zh-Hans", the value stored under L10n::preferenceKey().
QString appLanguageRawValue(AppLanguage language);
// Exactly "en" or "zh-Hans" (case-sensitive); anything else has no language.
std::optional<AppLanguage> appLanguageFromRawValue(QStringView rawValue);
// "English" or "简体中文", shown the same in both interface languages.
QString appLanguageDisplayName(AppLanguage language);
