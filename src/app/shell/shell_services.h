#pragma once

#include "platform/front_application.h"
#include "platform/global_hot_key.h"
#include "shell/capture_panel_controlling.h"
#include "shell/later_services.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class FirstRunWindowController;
class InboxPresentation;
class LarkspurStore;
class QWidget;
class UserNotifier;

// The delays of the launch-argument actions, measured from launch.
struct LaunchDelays {
    std::chrono::milliseconds firstRun{1000};
    std::chrono::milliseconds settings{1000};
    std::chrono::milliseconds clearDraft{1000};
    std::chrono::milliseconds panel{1200};
    // After the "-panel" show: only the panel stays ordered in.
    std::chrono::milliseconds panelFocus{600};
};

// Everything the application delegate builds its objects with. standard()
// gives the real ones; tests replace single members with fakes that record.
struct ShellServices {
    using StoreResult = std::expected<std::unique_ptr<LarkspurStore>, QString>;
    using RemoteResult = std::expected<std::unique_ptr<RemoteContinuationServing>, QString>;

    // Opens the on-disk store; the error is its description for the alert.
    std::function<StoreResult()> openStore;
    // None: the application runs without idea sync.
    std::function<std::unique_ptr<IdeaSyncControlling>(LarkspurStore &store,
                                                       const std::optional<QString> &container)>
        makeSyncController;
    std::function<RemoteResult(const QUuid &executorId, const QString &pairingCode,
                               const QString &ledgerPath)>
        makeRemoteServer;

    // Windows other packages build.
    std::function<std::unique_ptr<CapturePanelControlling>(LarkspurStore &store,
                                                           std::function<void()> onOpenInbox)>
        makeCapturePanel;
    std::function<QWidget *(LarkspurStore &store, InboxPresentation &presentation)> makeInboxView;
    std::function<QWidget *()> makeAgentBrowserView;
    // The settings window's content; "-settingsPage" in `arguments` picks its first section.
    std::function<QWidget *(const QStringList &arguments)> makeSettingsView;
    std::function<std::unique_ptr<FirstRunWindowController>(std::function<void()> onFinish)> makeFirstRun;

    // Platform.
    GlobalHotKey::Factory registerHotKey;
    std::function<std::unique_ptr<FrontApplicationSource>()> makeFrontApplicationSource;
    UserNotifier *notifier = nullptr;
    std::function<bool()> hooksInstalled;
    QString hookEventsFile;
    std::optional<QString> cloudContainer;
    bool showsStatusItem = true;
    // Whether a tray host shows the status item now; none counts as yes.
    std::function<bool()> systemTrayAvailable;
    // How often that is asked again.
    std::chrono::milliseconds trayCheckInterval = std::chrono::seconds(3);

    // Termination and alerts.
    std::function<void()> terminateAllProcesses;
    std::function<void(const QString &message, const QString &informative, const QString &button)>
        presentCriticalAlert;
    std::function<void()> quitApplication;

    LaunchDelays delays;

    static ShellServices standard();
};
