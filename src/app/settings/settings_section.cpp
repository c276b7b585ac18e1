/*
 * Maps each settings section to its identifier, translation keys and symbol name, and picks the
 * section to open from the command line. The mappings are switches without a default case, so a
 * compiler that warns about unhandled enumerators can point out a newly added section. The lookup
 * from identifier to section runs the forward mapping over allSettingsSections, which keeps the
 * identifiers in one place. initialSettingsSection builds on that lookup and falls back to
 * general.
 */
#include "settings/settings_section.h"

// These strings are what "-settingsPage" accepts, so renaming one changes the command line as
// well.
QString settingsSectionRawValue(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("general");
    case SettingsSection::panel:
        return QStringLiteral("panel");
    case SettingsSection::agents:
        return QStringLiteral("agents");
    case SettingsSection::integrations:
        return QStringLiteral("integrations");
    case SettingsSection::remote:
        return QStringLiteral("remote");
    case SettingsSection::sync:
        return QStringLiteral("sync");
    case SettingsSection::usage:
        return QStringLiteral("usage");
    case SettingsSection::updates:
        return QStringLiteral("updates");
    case SettingsSection::lab:
        return QStringLiteral("lab");
    case SettingsSection::feedback:
        return QStringLiteral("feedback");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is a null QString.
    return {};
}

std::optional<SettingsSection> settingsSectionFromRawValue(const QString &rawValue) {
    // A section that is in the enum but not in this array cannot be found here, so both have to be
    // extended together.
    for (SettingsSection section : allSettingsSections) {
        if (settingsSectionRawValue(section) == rawValue) {
            return section;
        }
    }
    // "sync" finds a section, while "Sync" or "sync " ends up here.
    return std::nullopt;
}

// The result is a translation key and not display text, so the caller has to have it translated.
// Editing a string here makes it a different key.
QString settingsSectionTitleKey(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("通用");
    case SettingsSection::panel:
        return QStringLiteral("面板");
    case SettingsSection::agents:
        return QStringLiteral("Agent");
    case SettingsSection::integrations:
        return QStringLiteral("集成");
    case SettingsSection::remote:
        return QStringLiteral("远程");
    case SettingsSection::sync:
        return QStringLiteral("同步");
    case SettingsSection::usage:
        return QStringLiteral("用量");
    case SettingsSection::updates:
        return QStringLiteral("更新");
    case SettingsSection::lab:
        return QStringLiteral("实验室");
    case SettingsSection::feedback:
        return QStringLiteral("反馈");
    }
    return {};
}

// Kept apart from the titles because both are keys of their own; a new section needs a case in
// each switch.
QString settingsSectionSubtitleKey(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("语言、外观与收件箱布局");
    case SettingsSection::panel:
        return QStringLiteral("快捷键、尺寸与关闭行为");
    case SettingsSection::agents:
        return QStringLiteral("这台机器上能用的 coding agent");
    case SettingsSection::integrations:
        return QStringLiteral("Codex、Zorn、Claude Code 的连接状态");
    case SettingsSection::remote:
        return QStringLiteral("这台 Mac 的配对与远程会话");
    case SettingsSection::sync:
        return QStringLiteral("iCloud 同步与本地存储");
    case SettingsSection::usage:
        return QStringLiteral("Codex 额度与重置时间");
    case SettingsSection::updates:
        return QStringLiteral("版本与更新检查");
    case SettingsSection::lab:
        return QStringLiteral("实验特性，默认关闭，可能随时改动或消失。");
    case SettingsSection::feedback:
        // What the mail really holds: the message and, when chosen, the versions.
        return QStringLiteral("一般反馈 + 版本信息，从不包含想法内容。");
    }
    return {};
}

// Returns only a name; no image is looked up or loaded here.
QString settingsSectionSymbol(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("gearshape");
    case SettingsSection::panel:
        return QStringLiteral("rectangle.on.rectangle");
    case SettingsSection::agents:
        return QStringLiteral("person.2");
    case SettingsSection::integrations:
        return QStringLiteral("puzzlepiece");
    case SettingsSection::remote:
        return QStringLiteral("iphone");
    case SettingsSection::sync:
        return QStringLiteral("icloud");
    case SettingsSection::usage:
        return QStringLiteral("chart.bar");
    case SettingsSection::updates:
        return QStringLiteral("arrow.down.circle");
    case SettingsSection::lab:
        return QStringLiteral("flask");
    case SettingsSection::feedback:
        return QStringLiteral("envelope");
    }
    return {};
}

SettingsSection initialSettingsSection(const QStringList &arguments) {
    // indexOf compares whole arguments, so "-settingsPage=lab" is not recognised; the value has to
    // be the next argument.
    const qsizetype index = arguments.indexOf(QStringLiteral("-settingsPage"));
    // The second test covers a flag that comes last: with {"app", "-settingsPage"} the index is 1
    // and 1 + 1 reaches the size 2, so at() below is not called out of range.
    if (index < 0 || index + 1 >= arguments.size()) {
        return SettingsSection::general;
    }
    // {"app", "-settingsPage", "lab"} reads argument 2 and gives lab; an unknown word there gives
    // general.
    return settingsSectionFromRawValue(arguments.at(index + 1)).value_or(SettingsSection::general);
}
