/*
 * Fills one struct with the paths, callbacks and configuration the settings pages work through.
 * The home and store paths, the updater configuration and the feedback address are read once, when
 * standard() runs. The callbacks do their work at each call, so their answers can change while the
 * window is open.
 */
#include "settings/settings_services.h"

#include "agents/zorn/zorn_bridge_client.h"
#include "codex/codex_bridge.h"
#include "platform/app_paths.h"
#include "platform/bundle_info.h"
#include "platform/file_manager.h"
#include "platform/workspace.h"
#include "process/foundation_process_runner.h"
#include "remote/lan_remote_server.h"
#include "store/larkspur_persistence.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

SettingsServices SettingsServices::standard(const QStringList &arguments,
                                            std::shared_ptr<SyncFolder> syncFolder) {
    SettingsServices services;
    services.arguments = arguments;
    services.home = AppPaths::home();
    services.scanAgents = [](double timeout) { return AgentDiscovery::scan(timeout); };
    // The home path is captured by value, so the callback does not depend on the local struct;
    // replacing the home member later does not redirect it.
    services.zornBridgeConfigured = [home = services.home] {
        return ZornBridgeClient::usableToken(
                   QDir(home).filePath(QStringLiteral(".brisklet/zorn-bridge.json")))
            .has_value();
    };
    services.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
        // The bridge is a local of the coroutine, so it stays alive in the frame across the
        // co_await. A read error becomes nullopt.
        CodexBridge bridge(std::make_shared<FoundationProcessRunner>(), CodexBridge::environmentResolver());
        auto read = co_await bridge.readUsage();
        co_return read ? std::optional<CodexUsageSnapshot>(*read) : std::nullopt;
    };
    services.openCodex = [] {
        Workspace &workspace = Workspace::standard();
        if (const auto location = workspace.applicationLocation(
                {QStringLiteral("com.openai.codex"), QStringLiteral("codex")})) {
            // The application travels as a parameter, which is kept in the coroutine frame; a
            // capture would die with this temporary lambda while the coroutine is still suspended.
            [](Workspace &opener, QString application) -> QCoro::Task<void> {
                co_await opener.openApplication(application);
            }(workspace, *location);
        }
    };
    services.lastClientVersion = [] { return LANRemoteServer::lastClientVersion(); };
    services.storeFile = LarkspurPersistence::defaultFilePath();
    services.chooseFolder = [](const QString &start) {
        return QFileDialog::getExistingDirectory(nullptr, QString(), start);
    };
    services.syncFolder = std::move(syncFolder);
    services.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    services.revealFile = [](const QString &path) { FileManager::reveal(path); };
    services.updater = AppUpdater::Configuration::standard();
    services.feedbackAddress = BundleInfo::feedbackAddress();
    return services;
}
