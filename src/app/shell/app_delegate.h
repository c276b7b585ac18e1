#pragma once

#include "shell/shell_services.h"
#include "shell/status_menu_model.h"
#include "store/capture_host_policy.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class AgentWindowController;
class FirstRunWindowController;
class HookEventMonitor;
class InboxWindowController;
class LarkspurStore;
class SettingsWindowController;
class StatusItem;
class QWidget;

// Builds every long-lived object of the application in a fixed order when
// launch finishes, keeps them for the whole run, opens the windows on request
// and tears the services down in a fixed order when the application quits.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Whether the application would show a dock icon. Linux has no such
    // thing: the policy is computed and kept, applying it does nothing.
    enum class ActivationPolicy { accessory, regular };

    AppDelegate(ShellServices services, QStringList arguments, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Another start of the program while this one runs; always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Launch arguments handed over by a second start: their actions run at once.
    void handleHandedArguments(const QStringList &arguments);

    // The plain way to ask for the capture panel from a desktop shortcut: handed over it shows
    // the panel; at a start the panel shows anyway. Unlike "-panel" it sets off none of the
    // automation behaviour (other windows ordered out, no dismissal on a click elsewhere).
    static constexpr QLatin1String showPanelArgument{"--show-panel"};

    void showCapturePanel();
    void showInbox();
    void showAgents();
    void showSettings();
    void showFirstRun();
    void startRemoteContinuation();
    void quit();

    // Status menu actions.
    void changeLanguage(const QString &languageCode);
    void toggleCloudSync();
    void synchronizeCloudNow();
    void toggleRemoteContinuation();
    void refreshThreads();
    void updateStatusItem();
    StatusMenuState statusMenuState() const;
    // Six decimal digits, leading zeros kept: the pairing code for a number below 1,000,000.
    static QString pairingCode(quint32 number);

    // Read by tests and the benchmark.
    LarkspurStore *store() const { return m_store.get(); }
    IdeaSyncControlling *syncController() const { return m_syncController.get(); }
    RemoteContinuationServing *remoteService() const { return m_remoteService.get(); }
    CapturePanelControlling *capturePanelController() const { return m_capturePanelController.get(); }
    InboxWindowController *inboxWindowController() const { return m_inboxWindowController.get(); }
    AgentWindowController *agentWindowController() const { return m_agentWindowController.get(); }
    SettingsWindowController *settingsWindowController() const { return m_settingsWindowController.get(); }
    FirstRunWindowController *firstRunWindowController() const { return m_firstRunWindowController.get(); }
    GlobalHotKey *globalHotKey() const { return m_globalHotKey.get(); }
    HookEventMonitor &hookEventMonitor() const { return *m_hookEventMonitor; }
    StatusItem *statusItem() const { return m_statusItem.get(); }
    bool hotKeyRegistrationFailed() const { return m_hotKeyRegistrationFailed; }
    const CaptureHostState &captureHostState() const { return m_captureHostState; }
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    bool isSyncLoopRunning() const { return m_syncLoopRunning; }

Q_SIGNALS:
    // The store's bootstrap finished and the sync loop started.
    void bootstrapFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Switches remote continuation off and tells the user why it could not start.
    void remoteContinuationFailed(const QString &reason);
    void configureApplicationIconPolicy();
    // A window the user asks for comes in front of the floating agents window.
    void letAskedWindowInFront();
    void applicationStateChanged(Qt::ApplicationState state);
    void updateApplicationIconVisibility();
    // The keys the status menu shows work in every window of ours that comes up.
    void offerMenuKeys(QWidget *window);
    void onHooksChanged();
    // The running server follows the stored switch and pairing code at once.
    void remoteSettingChanged(const QString &key);
    void configureWindows();
    void configureFrontmostApplicationObservation();
    void rememberFrontmostExternalApplication();
    void frontmostApplicationDidChange(const FrontApplication &application);
    void configureStatusItem();
    // Without a tray: said once on standard error, and the inbox offers the status menu.
    void followSystemTray();
    void offerStatusMenuInInbox();
    void configureGlobalHotKey();
    void handleLaunchArguments();
    void observePendingCount();
    void startBootstrap();
    void presentStartupFailure(const QString &error);
    bool hasArgument(const QString &argument) const;
    // Every visible window but `keep` is ordered out; `keep` comes forward.
    void orderOutAllWindowsExcept(QWidget *keep);
    // Moves a window about to open where it leaves the visible panel's Save and Queue usable.
    void keepCapturePanelUsable(QWidget *window);
    void after(std::chrono::milliseconds delay, std::function<void(AppDelegate &)> action);

    ShellServices m_services;
    QStringList m_arguments;
    // The arguments the settings window takes its first section from.
    QStringList m_settingsArguments;

    std::unique_ptr<LarkspurStore> m_store;
    std::unique_ptr<IdeaSyncControlling> m_syncController;
    bool m_syncLoopRunning = false;
    std::unique_ptr<RemoteContinuationServing> m_remoteService;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<CapturePanelControlling> m_capturePanelController;
    std::unique_ptr<InboxWindowController> m_inboxWindowController;
    std::unique_ptr<AgentWindowController> m_agentWindowController;
    std::unique_ptr<SettingsWindowController> m_settingsWindowController;
    std::unique_ptr<FirstRunWindowController> m_firstRunWindowController;
    std::unique_ptr<GlobalHotKey> m_globalHotKey;
    std::unique_ptr<HookEventMonitor> m_hookEventMonitor;
    bool m_hotKeyRegistrationFailed = false;
    bool m_toldTrayMissing = false;
    CaptureHostState m_captureHostState;
    std::unique_ptr<FrontApplicationSource> m_frontApplicationSource;
    QMetaObject::Connection m_frontApplicationConnection;
    ActivationPolicy m_activationPolicy = ActivationPolicy::accessory;
    bool m_iconUpdateScheduled = false;
};
