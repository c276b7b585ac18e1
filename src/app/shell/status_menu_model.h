#pragma once

#include "l10n/app_language.h"

#include <QList>
#include <QString>

#include <optional>

// What the status item shows, gathered at the moment the menu opens.
struct StatusMenuState {
    struct Sync {
        bool isEnabled = false;
        bool isAvailable = false;
        QString statusMessage; // a Chinese key
        bool operator==(const Sync &) const = default;
    };

    bool hasStore = false;
    bool isLoadingContexts = false;
    int pendingCount = 0;
    bool hotKeyRegistrationFailed = false;
    AppLanguage language = AppLanguage::english;
    std::optional<Sync> sync = std::nullopt; // none without a sync controller
    bool remoteContinuationEnabled = false;
    std::optional<QString> pairingCode = std::nullopt; // set only while the remote server runs

    bool operator==(const StatusMenuState &) const = default;
};

enum class StatusMenuAction {
    none,
    showCapturePanel,
    showInbox,
    showAgents,
    showSettings,
    refreshThreads,
    changeLanguage, // the entry's languageCode says which
    toggleCloudSync,
    synchronizeCloudNow,
    toggleRemoteContinuation,
    quit,
};

struct StatusMenuEntry {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    QString title;
    StatusMenuAction action = StatusMenuAction::none;
    QString shortcut; // pressed with Ctrl; empty for none
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    QString languageCode; // "en" / "zh-Hans" for the language items
    QList<StatusMenuEntry> submenu;

    bool operator==(const StatusMenuEntry &) const = default;
};

// The status item's menu and texts, built anew every time from the state.
namespace StatusMenuModel {

QList<StatusMenuEntry> build(const StatusMenuState &state);
QString toolTip(const StatusMenuState &state);
QString accessibilityValue(const StatusMenuState &state);

} // namespace StatusMenuModel
