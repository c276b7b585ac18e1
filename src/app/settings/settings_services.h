#pragma once

#include "agents/agent_discovery.h"
#include "store/codex_usage_snapshot.h"
#include "update/app_updater.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SyncFolder;

// What the settings pages read and drive. standard() gives the application's own
// services; tests replace members with real parts in temp folders.
struct SettingsServices {
    // The launch arguments: "-settingsPage <section>" picks the first section.
    QStringList arguments;
    // The home folder of the Codex hook files and the Zorn bridge state file.
    QString home;
    std::function<std::vector<AgentRecord>(double versionTimeout)> scanAgents;
    // Whether the Zorn bridge state file holds a usable token.
    std::function<bool()> zornBridgeConfigured;
    quint16 bridgePort = 47823;
    // The Codex account's usage; none when it cannot be read.
    std::function<QCoro::Task<std::optional<CodexUsageSnapshot>>()> readUsage;
    std::function<void()> openCodex;
    // The version the paired phone last reported, if any since launch.
    std::function<std::optional<QString>()> lastClientVersion;
    // The local store's database file; its "-wal" and "-shm" companions count too.
    QString storeFile;
    // Asks the user for a folder, starting in the existing folder `start`; empty when cancelled.
    std::function<QString(const QString &start)> chooseFolder;
    // The sync folder the status menu's switch sets up too.
    std::shared_ptr<SyncFolder> syncFolder;
    // Hands a URL to the desktop (the feedback mail link).
    std::function<bool(const QUrl &url)> openUrl;
    // Shows a saved package in the file manager.
    std::function<void(const QString &path)> revealFile;
    AppUpdater::Configuration updater;
    QString feedbackAddress;

    static SettingsServices standard(const QStringList &arguments, std::shared_ptr<SyncFolder> syncFolder);
};
