/*
 * Declares the lab page, which ties each stored key to one switch.
 */
#pragma once

#include "settings/settings_page.h"

#include <array>
#include <map>

class SettingsSwitch;

// Four experimental switches; each is stored and nothing else reads it yet.
class LabSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    // The constructor pairs these with its rows by index, so reordering them changes which setting
    // a row controls.
    static constexpr std::array<const char *, 4> keys{"Brisklet.lab.voice", "Brisklet.lab.grouping",
                                                      "Brisklet.lab.multiAgent", "Brisklet.lab.notchHUD"};

    explicit LabSettingsPage(QWidget *parent = nullptr);

    // at() throws std::out_of_range for a key that has no row.
    SettingsSwitch *labSwitch(const QString &key) const { return m_switches.at(key); }

private:
    QWidget *labRow(const QString &titleKey, const QString &captionKey, const QString &key);

    std::map<QString, SettingsSwitch *> m_switches;
};
