/*
 * Converts interface languages to their stored codes and display names, and codes back to
 * languages; both directions must use the same codes, or a saved choice is lost.
 */
#include "l10n/app_language.h"

QString appLanguageRawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::english:
        return QStringLiteral("en");
    case AppLanguage::mandarin:
        return QStringLiteral("zh-Hans");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("en");
}

std::optional<AppLanguage> appLanguageFromRawValue(QStringView rawValue) {
    if (rawValue == u"en") {
        return AppLanguage::english;
    }
    if (rawValue == u"zh-Hans") {
        return AppLanguage::mandarin;
    }
    return std::nullopt;
}

QString appLanguageDisplayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::english:
        return QStringLiteral("English");
    case AppLanguage::mandarin:
        return QStringLiteral("简体中文");
    }
    return QStringLiteral("English");
}
