#pragma once

#include "settings/settings_page.h"

// A read-only summary of the capture panel's shortcuts, size and hiding behaviour.
class PanelSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit PanelSettingsPage(QWidget *parent = nullptr);
};
