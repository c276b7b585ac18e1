/*
 * Fills a ShellServices with the real implementations, mostly callables that the application runs
 * later, so building the table opens no store, starts no server and creates no window. Each
 * factory makes its object when called and hands it to the caller. The sync folder and the motion
 * reader are made up front and shared through lambda captures, which keep them alive after
 * standard() returns. The store and remote factories report failure as text in std::unexpected,
 * ready to show.
 */
#include "shell/shell_services.h"

#include "agentbrowser/agent_browser_view.h"
#include "agents/zorn/zorn_bridge_client.h"
#include "capture/capture_panel_controller.h"
#include "codex/codex_bridge.h"
#include "firstrun/first_run_window_controller.h"
#include "hooks/codex_hooks.h"
#include "inbox/inbox_services.h"
#include "inbox/inbox_view.h"
#include "platform/bundle_info.h"
#include "platform/cloud/sync_folder.h"
#include "platform/reduce_motion_setting.h"
#include "platform/user_defaults.h"
#include "platform/user_notifier.h"
#include "process/foundation_process_runner.h"
#include "remote/lan_remote_server.h"
#include "settings/settings_view.h"
#include "shell/lan_remote_service.h"
#include "shell/shell_idea_sync.h"
#include "store/larkspur_store.h"
#include "store/persistence_error.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {

// The default bridge: the Codex command line through the process-group runner. It keeps no
// state, so one is made per use.
std::shared_ptr<CodexBridge> makeCodexBridge() {
    return std::make_shared<CodexBridge>(std::make_shared<FoundationProcessRunner>(),
                                         CodexBridge::environmentResolver());
}

} // namespace

ShellServices ShellServices::standard() {
    ShellServices services;
    services.openStore = []() -> StoreResult {
        LarkspurStore::CreateResult created = LarkspurStore::create(makeCodexBridge());
        if (!created) {
            return std::unexpected(description(created.error()));
        }
        // StoreResult holds a unique_ptr, which cannot be copied, so the store is moved out of
        // `created` and the caller becomes its owner.
        return std::move(*created);
    };
    // One for the whole run: the status menu's switch and the settings page set up the same folder.
    auto syncFolder = std::make_shared<SyncFolder>(UserDefaults::standard());
    // Captured by value: the lambda holds its own share of the folder, as the settings factory
    // below does. A reference would dangle once standard() returns.
    services.makeSyncController =
        [syncFolder](LarkspurStore &store,
                     const std::optional<QString> &container) -> std::unique_ptr<IdeaSyncControlling> {
        return std::make_unique<ShellIdeaSync>(
            std::make_unique<IdeaSyncController>(store, UserDefaults::standard(), container), syncFolder);
    };
    services.makeRemoteServer = [](const QUuid &executorId, const QString &pairingCode,
                                   const QString &ledgerPath) -> RemoteResult {
        // The server gets a Codex bridge and a Zorn client of its own on each call. The ledger
        // path is needed twice: by the server, and by the error text if creation fails.
        auto server = LANRemoteServer::create(
            executorId, pairingCode, makeCodexBridge(), ledgerPath, std::nullopt,
            std::make_shared<ZornBridgeClient>(ZornBridgeClient::defaultConfiguration()));
        if (!server) {
            return std::unexpected(describe(server.error(), ledgerPath));
        }
        return std::make_unique<LanRemoteService>(std::move(*server));
    };
    // One reader for the whole run: it follows the desktop's setting while the panel is rebuilt.
    auto motion = std::make_shared<ReduceMotionSetting>();
    services.makeCapturePanel = [motion](LarkspurStore &store, std::function<void()> onOpenInbox) {
        CapturePanelController::Options options;
        // The setting is asked each time the panel calls this, not fixed when the panel is built.
        // The inner capture gives the panel its own share of the reader.
        options.reduceMotion = [motion] { return motion->reduceMotion(); };
        return std::make_unique<CapturePanelController>(store, std::move(onOpenInbox), std::move(options));
    };
    // The view comes back as a raw pointer that nothing here keeps, so the caller has to own or
    // parent it; the same holds for the browser and settings views. The bridge maker is passed as
    // a function, not called here.
    services.makeInboxView = [](LarkspurStore &store, InboxPresentation &presentation) -> QWidget * {
        return new InboxView(store, presentation, standardInboxServices(&makeCodexBridge));
    };
    services.makeAgentBrowserView = []() -> QWidget * { return new AgentBrowserView(); };
    services.makeSettingsView = [syncFolder](const QStringList &arguments) -> QWidget * {
        return new SettingsView(SettingsServices::standard(arguments, syncFolder));
    };
    services.makeFirstRun = [](std::function<void()> onFinish) {
        return std::make_unique<FirstRunWindowController>(std::move(onFinish));
    };
    // These three are stored as function pointers; nothing is registered or asked until the
    // application calls them.
    services.registerHotKey = &GlobalHotKey::registerSystemWide;
    services.makeFrontApplicationSource = &FrontApplicationSource::createForSession;
    services.systemTrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    services.notifier = &UserNotifier::standard();
    // Asked anew on every call, whereas the events file and the cloud container below are read
    // once and stay fixed for the run.
    services.hooksInstalled = [] { return CodexHooks().isInstalled(); };
    services.hookEventsFile = CodexHooks().eventsFile();
    services.cloudContainer = BundleInfo::value(QStringLiteral("BriskletCloudKitContainer"));
    services.terminateAllProcesses = &FoundationProcessRunner::terminateAllProcesses;
    services.presentCriticalAlert = [](const QString &message, const QString &informative,
                                       const QString &button) {
        QMessageBox alert(QMessageBox::Critical, QString(), message);
        alert.setInformativeText(informative);
        // Adding a button of our own keeps QMessageBox from supplying its default OK. exec() then
        // blocks the caller until the alert is closed.
        alert.addButton(button, QMessageBox::AcceptRole);
        alert.exec();
    };
    // exit(), not quit(): quit() first asks every window to close, and the inbox refuses (it only hides).
    services.quitApplication = [] { QCoreApplication::exit(0); };
    return services;
}
