/*
 * Declares a settings page that keeps no copy of its preferences: the controls show what is stored
 * and write back to it.
 */
#pragma once

#include "settings/settings_page.h"

class SegmentedPicker;
class SettingsSwitch;

// Interface language, the inbox's default layout and the menu-bar icon switch.
class GeneralSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    // Holds "three", "bottom" or "sidebar"; the page shows anything else as "three".
    static QString layoutKey() { return QStringLiteral("Brisklet.inboxLayout"); }
    // An unset key counts as on.
    static QString showMenuBarIconKey() { return QStringLiteral("Brisklet.showMenuBarIcon"); }

    explicit GeneralSettingsPage(QWidget *parent = nullptr);

    SegmentedPicker *languagePicker() const { return m_language; }
    SegmentedPicker *layoutPicker() const { return m_layout; }
    SettingsSwitch *menuBarIconSwitch() const { return m_menuBarIcon; }

private:
    // Sets all three controls from the stored values, without writing any.
    void showStoredValues();

    SegmentedPicker *m_language;
    SegmentedPicker *m_layout;
    SettingsSwitch *m_menuBarIcon;
};
