#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The sections of the settings window, in sidebar order.
enum class SettingsSection {
    general,
    panel,
    agents,
    integrations,
    remote,
    sync,
    usage,
    updates,
    lab,
    feedback,
};

inline constexpr std::array<SettingsSection, 10> allSettingsSections{
    SettingsSection::general,      SettingsSection::panel,   SettingsSection::agents,
    SettingsSection::integrations, SettingsSection::remote,  SettingsSection::sync,
    SettingsSection::usage,        SettingsSection::updates, SettingsSection::lab,
    SettingsSection::feedback,
};

// "general", "panel", …: the identifier "-settingsPage" takes.
QString settingsSectionRawValue(SettingsSection section);
// Exact, case-sensitive match of a raw value.
std::optional<SettingsSection> settingsSectionFromRawValue(const QString &rawValue);
// The translation keys of the sidebar title and the header subtitle.
QString settingsSectionTitleKey(SettingsSection section);
QString settingsSectionSubtitleKey(SettingsSection section);
// The symbol name of the sidebar row's image.
QString settingsSectionSymbol(SettingsSection section);
// The value after the first "-settingsPage"; general when it is missing or unknown.
SettingsSection initialSettingsSection(const QStringList &arguments);
