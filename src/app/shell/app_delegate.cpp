/*
 * Drives the application from launch to quit and carries out its commands.
 * applicationDidFinishLaunching() opens the store first; windows, status item, hot key and launch
 * arguments are set up only once that worked, so other methods check their controllers for null.
 * Tray actions, the hot key and arguments handed over later end in the same show and toggle
 * methods. The stored remote switch drives the remote server through remoteSettingChanged(), and
 * the floating agents window steps down when another window is asked for. Coroutines hold their
 * object through a QPointer, as they can outlast it.
 */
#include "shell/app_delegate.h"

#include "firstrun/first_run_window_controller.h"
#include "hooks/hooks_changed_notifier.h"
#include "inbox/inbox_presentation.h"
#include "l10n/l10n.h"
#include "platform/app_paths.h"
#include "platform/text.h"
#include "platform/user_defaults.h"
#include "platform/user_notifier.h"
#include "platform/uuid.h"
#include "shell/hook_event_monitor.h"
#include "shell/status_item.h"
#include "shell/window_controllers.h"
#include "shell/window_placement.h"
#include "store/larkspur_store.h"

#include <QAction>
#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QMenu>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

const QString remoteContinuationEnabledKey = QStringLiteral("Brisklet.remoteContinuationEnabled");
const QString remoteExecutorIdKey = QStringLiteral("Brisklet.remoteExecutorID");
const QString remotePairingCodeKey = QStringLiteral("Brisklet.remotePairingCode");
const QString firstRunCompletedKey = QStringLiteral("Brisklet.firstRunCompleted");

// A window that would give the application its dock icon: an ordinary titled
// window, not a panel, popup or tool window.
bool isTitledWindow(const QWidget *widget) {
    return widget->isWindow() && widget->windowType() == Qt::Window &&
           !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool anyVisibleWindow() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        return window->isVisible() && window->windowType() != Qt::Popup;
    });
}

void bringForward(QWidget *window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Both parameters have been moved from by the time the later initialisers run, so the settings
// arguments and the hook monitor are built from the members.
AppDelegate::AppDelegate(ShellServices services, QStringList arguments, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_arguments(std::move(arguments))
    , m_settingsArguments(m_arguments)
    , m_hookEventMonitor(std::make_unique<HookEventMonitor>(
          m_services.hookEventsFile, m_services.notifier ? *m_services.notifier : UserNotifier::standard())) {
}

AppDelegate::~AppDelegate() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

// Hands the delegate to the action, so callers' lambdas need no capture. A zero delay means the
// next event loop turn, not at once.
void AppDelegate::after(std::chrono::milliseconds delay, std::function<void(AppDelegate &)> action) {
    // The delegate is the timer's context: nothing runs once it is gone.
    QTimer::singleShot(delay, this, [this, action = std::move(action)] { action(*this); });
}

bool AppDelegate::hasArgument(const QString &argument) const {
    return m_arguments.contains(argument);
}

void AppDelegate::applicationWillFinishLaunching() {
    // Only the running instance builds a delegate, and only it writes the settings: a lock left
    // by a run killed while writing is stale, and would hold up the first keystroke's crash copy.
    UserDefaults::standard().removeLeftoverLock();
    // Read before the delegate has built a window of its own, while the application the user came
    // from can still be the frontmost one.
    rememberFrontmostExternalApplication();
}

// The steps depend on each other. The windows need the store; they come before the status item,
// which may put its menu in the inbox, and before the front application is observed, which sets
// the panel's floating state. Bootstrap is started last, after the panel has been asked to show.
void AppDelegate::applicationDidFinishLaunching() {
    m_activationPolicy = ActivationPolicy::accessory;
    configureApplicationIconPolicy();
    if (m_services.hooksInstalled && m_services.hooksInstalled()) {
        m_hookEventMonitor->start();
    }
    connect(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged, this,
            &AppDelegate::onHooksChanged);

    ShellServices::StoreResult opened =
        m_services.openStore ? m_services.openStore()
                             : ShellServices::StoreResult(std::unexpected(QStringLiteral("No store")));
    // A missing openStore service takes this path too. Returning here leaves the store and the
    // window controllers null; presentStartupFailure() has already asked to quit.
    if (!opened) {
        presentStartupFailure(opened.error());
        return;
    }
    m_store = std::move(*opened);
    if (m_services.makeSyncController) {
        m_syncController = m_services.makeSyncController(*m_store, m_services.cloudContainer);
    }
    if (UserDefaults::standard().boolean(remoteContinuationEnabledKey).value_or(false)) {
        startRemoteContinuation();
    }
    // Connected after the start above, so the id, the code or the cleared switch that it may store
    // does not come back to remoteSettingChanged().
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &AppDelegate::remoteSettingChanged);
    configureWindows();
    configureFrontmostApplicationObservation();
    configureStatusItem();
    configureGlobalHotKey();
    // This only schedules: each argument's action goes through after(), so it runs once this
    // method is done and the panel below has been asked to show.
    handleLaunchArguments();
    observePendingCount();
    showCapturePanel();
    startBootstrap();
}

void AppDelegate::startBootstrap() {
    // The delegate is a parameter because a coroutine copies its parameters into its own frame; a
    // capture would live in this temporary lambda, which is gone once the coroutine has suspended.
    [](QPointer<AppDelegate> self) -> QCoro::Task<void> {
        if (!self || !self->m_store) {
            co_return;
        }
        co_await self->m_store->bootstrap();
        // The delegate may have been destroyed during the wait, so the pointer is tested again
        // before a member is used.
        if (!self) {
            co_return;
        }
        self->updateStatusItem();
        if (self->m_syncController) {
            // The flag records that the loop was really started, so quitting before bootstrap is
            // done does not stop a loop that never ran.
            self->m_syncController->startLoop();
            self->m_syncLoopRunning = true;
        }
        Q_EMIT self->bootstrapFinished();
    }(QPointer<AppDelegate>(this));
}

// Stops the sync loop before the draft is flushed, then ends the front application observation and
// the remote server, and the processes last. Each part is tested first, as a launch that could not
// open the store leaves them unset.
void AppDelegate::applicationWillTerminate() {
    if (m_syncController && m_syncLoopRunning) {
        m_syncController->stopLoop();
        m_syncLoopRunning = false;
    }
    if (m_store) {
        m_store->flushDraft();
    }
    QObject::disconnect(m_frontApplicationConnection);
    if (m_remoteService) {
        m_remoteService->stop();
    }
    if (m_services.terminateAllProcesses) {
        m_services.terminateAllProcesses();
    }
}

void AppDelegate::configureApplicationIconPolicy() {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::applicationStateChanged);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show && watched->isWidgetType()) {
        offerMenuKeys(static_cast<QWidget *>(watched));
    }
    // Became key, closing, minimised or restored: the four changes that decide the icon.
    if ((type == QEvent::WindowActivate || type == QEvent::Close || type == QEvent::WindowStateChange) &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() && !m_iconUpdateScheduled) {
        // Closing one window often activates another in the same turn; the flag folds such a burst
        // into a single recount.
        m_iconUpdateScheduled = true;
        // On the next turn, so a closing window has gone by then.
        QTimer::singleShot(0, this, [this] {
            m_iconUpdateScheduled = false;
            updateApplicationIconVisibility();
        });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::offerMenuKeys(QWidget *window) {
    // Ordinary windows and their dialogs; not the capture panel, which has only its own keys,
    // nor menus and popovers.
    if (!m_statusItem || !window->isWindow() ||
        (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)) {
        return;
    }
    // A window is sent Show each time it reappears, so actions it already holds are skipped.
    // Adding an action to a window is what makes its shortcut work there.
    const QList<QAction *> present = window->actions();
    for (QAction *action : m_statusItem->shortcutActions()) {
        if (!present.contains(action)) {
            window->addAction(action);
        }
    }
}

void AppDelegate::updateApplicationIconVisibility() {
    const auto windows = QApplication::topLevelWidgets();
    const bool counted = std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        return isTitledWindow(window) && (window->isVisible() || window->isMinimized());
    });
    m_activationPolicy = counted ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

void AppDelegate::onHooksChanged() {
    if (m_services.hooksInstalled && m_services.hooksInstalled()) {
        m_hookEventMonitor->start();
    } else {
        m_hookEventMonitor->stop();
    }
}

// Runs at launch and again on a language switch, when the assignments replace the controllers that
// are there. The view factory keeps a reference to the store, which therefore has to outlive the
// inbox controller; a language switch leaves the store in place.
void AppDelegate::configureWindows() {
    if (!m_store) {
        return;
    }
    LarkspurStore &store = *m_store;
    m_inboxWindowController =
        std::make_unique<InboxWindowController>([this, &store](InboxPresentation &presentation) -> QWidget * {
            return m_services.makeInboxView ? m_services.makeInboxView(store, presentation) : nullptr;
        });
    QPointer<AppDelegate> self(this);
    m_capturePanelController = m_services.makeCapturePanel
                                   ? m_services.makeCapturePanel(store,
                                                                 [self] {
                                                                     if (self) {
                                                                         self->showInbox();
                                                                     }
                                                                 })
                                   : nullptr;
    // A language switch builds a new inbox: it offers the status menu as the old one did.
    offerStatusMenuInInbox();
}

void AppDelegate::rememberFrontmostExternalApplication() {
    if (!m_frontApplicationSource && m_services.makeFrontApplicationSource) {
        m_frontApplicationSource = m_services.makeFrontApplicationSource();
    }
    const auto front = m_frontApplicationSource ? m_frontApplicationSource->frontmost() : std::nullopt;
    if (!front) {
        m_captureHostState.applicationDidActivate(std::nullopt, false);
        return;
    }
    m_captureHostState.applicationDidActivate(front->identifier, front->isCurrentApplication);
}

void AppDelegate::configureFrontmostApplicationObservation() {
    if (!m_frontApplicationSource && m_services.makeFrontApplicationSource) {
        m_frontApplicationSource = m_services.makeFrontApplicationSource();
    }
    if (m_frontApplicationSource) {
        m_frontApplicationConnection =
            connect(m_frontApplicationSource.get(), &FrontApplicationSource::activated, this,
                    &AppDelegate::frontmostApplicationDidChange);
    }
    // Read once more after connecting, as a switch since the reading at launch would have gone
    // unnoticed. The panel gets its first floating state here, because the signal only brings
    // later changes.
    rememberFrontmostExternalApplication();
    if (m_capturePanelController) {
        m_capturePanelController->setFloating(m_captureHostState.shouldFloat());
    }
}

void AppDelegate::frontmostApplicationDidChange(const FrontApplication &application) {
    m_captureHostState.applicationDidActivate(application.identifier, application.isCurrentApplication);
    if (m_capturePanelController) {
        m_capturePanelController->setFloating(m_captureHostState.shouldFloat());
    }
}

void AppDelegate::configureStatusItem() {
    if (!m_services.showsStatusItem) {
        return;
    }
    m_statusItem = std::make_unique<StatusItem>([this] { return statusMenuState(); },
                                                m_services.systemTrayAvailable, m_services.trayCheckInterval);
    connect(m_statusItem.get(), &StatusItem::clicked, this, &AppDelegate::showCapturePanel);
    connect(m_statusItem.get(), &StatusItem::shownInTrayChanged, this, &AppDelegate::followSystemTray);
    connect(m_statusItem.get(), &StatusItem::actionChosen, this,
            [this](StatusMenuAction action, const QString &languageCode) {
                switch (action) {
                case StatusMenuAction::showCapturePanel:
                    showCapturePanel();
                    break;
                case StatusMenuAction::showInbox:
                    showInbox();
                    break;
                case StatusMenuAction::showAgents:
                    showAgents();
                    break;
                case StatusMenuAction::showSettings:
                    showSettings();
                    break;
                case StatusMenuAction::refreshThreads:
                    refreshThreads();
                    break;
                case StatusMenuAction::changeLanguage:
                    changeLanguage(languageCode);
                    break;
                case StatusMenuAction::toggleCloudSync:
                    toggleCloudSync();
                    break;
                case StatusMenuAction::synchronizeCloudNow:
                    synchronizeCloudNow();
                    break;
                case StatusMenuAction::toggleRemoteContinuation:
                    toggleRemoteContinuation();
                    break;
                case StatusMenuAction::quit:
                    quit();
                    break;
                case StatusMenuAction::none:
                    break;
                }
            });
    updateStatusItem();
    followSystemTray();
}

void AppDelegate::followSystemTray() {
    // Without a status item nothing counts as hidden, so neither the message nor the inbox menu
    // appears. The message is printed once per run, even if the tray comes and goes, while the
    // inbox menu is brought up to date each time.
    const bool hidden = m_statusItem && !m_statusItem->isShownInTray();
    if (hidden && !m_toldTrayMissing) {
        m_toldTrayMissing = true;
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        std::fprintf(stderr,
                     "pebblewright: no system tray is running, so the status icon does not show.\n"
                     "  Open the capture panel with Ctrl+Alt+Space or \"%s --show-panel\".\n"
                     "  The status menu, Quit included, is in the inbox window's More menu (\u22ee) "
                     "(\"%s -inbox\" opens the inbox).\n",
                     program.constData(), program.constData());
        std::fflush(stderr);
    }
    offerStatusMenuInInbox();
}

void AppDelegate::offerStatusMenuInInbox() {
    if (!m_inboxWindowController) {
        return;
    }
    // Stays empty when the tray shows the icon or there is no status item, so a menu given to the
    // inbox earlier is withdrawn once the tray is back.
    InboxPresentation::MenuFiller fill;
    if (m_statusItem && !m_statusItem->isShownInTray()) {
        // The tray's own menu code, so both offer the same commands with the same states.
        fill = [item = QPointer<StatusItem>(m_statusItem.get())](QMenu *menu) {
            if (item) {
                item->fillMenu(menu);
            }
        };
    }
    m_inboxWindowController->presentation().setStatusMenu(std::move(fill));
}

// Gathers a fresh copy on each call. The pairing code comes from the running server, not from the
// settings, so it is left out while the switch is on but no server runs.
StatusMenuState AppDelegate::statusMenuState() const {
    StatusMenuState state;
    state.hasStore = m_store != nullptr;
    state.isLoadingContexts = m_store && m_store->isLoadingContexts();
    state.pendingCount = m_store ? m_store->pendingCount() : 0;
    state.hotKeyRegistrationFailed = m_hotKeyRegistrationFailed;
    state.language = L10n::language();
    if (m_syncController) {
        state.sync = StatusMenuState::Sync{m_syncController->isEnabled(), m_syncController->isAvailable(),
                                           m_syncController->statusMessage()};
    }
    state.remoteContinuationEnabled =
        UserDefaults::standard().boolean(remoteContinuationEnabledKey).value_or(false);
    if (m_remoteService && m_remoteService->isRunning()) {
        state.pairingCode = m_remoteService->pairingCode();
    }
    return state;
}

void AppDelegate::updateStatusItem() {
    if (m_statusItem) {
        m_statusItem->update();
    }
}

// A missing service is turned into an eventHandler error, so it shares one path with a refusal:
// the failure is kept for the status menu and launching goes on.
void AppDelegate::configureGlobalHotKey() {
    QPointer<AppDelegate> self(this);
    GlobalHotKey::Result registered =
        m_services.registerHotKey
            ? m_services.registerHotKey([self] {
                  if (self) {
                      self->showCapturePanel();
                  }
              })
            : GlobalHotKey::Result(std::unexpected(GlobalHotKey::RegistrationError::eventHandler));
    if (!registered) {
        m_hotKeyRegistrationFailed = true;
        updateStatusItem();
        return;
    }
    m_globalHotKey = std::move(*registered);
    // The portal answers later; a refusal then reads like an immediate one.
    connect(m_globalHotKey.get(), &GlobalHotKey::registrationFailed, this, [this] {
        m_hotKeyRegistrationFailed = true;
        updateStatusItem();
    });
}

// The tests are independent, so several arguments can act in one launch, timed by their delays.
// Without -firstrun the first-run window still appears until the settings mark it completed; with
// it that mark is ignored and the other windows are hidden.
void AppDelegate::handleLaunchArguments() {
    const std::chrono::milliseconds nextTurn{0};
    if (hasArgument(QStringLiteral("-agents"))) {
        after(nextTurn, [](AppDelegate &delegate) { delegate.showAgents(); });
    }
    if (hasArgument(QStringLiteral("-firstrun"))) {
        after(m_services.delays.firstRun, [](AppDelegate &delegate) {
            delegate.showFirstRun();
            if (delegate.m_firstRunWindowController) {
                delegate.orderOutAllWindowsExcept(delegate.m_firstRunWindowController->window());
            }
        });
    } else if (!UserDefaults::standard().boolean(firstRunCompletedKey).value_or(false)) {
        after(m_services.delays.firstRun, [](AppDelegate &delegate) { delegate.showFirstRun(); });
    }
    if (hasArgument(QStringLiteral("-settings"))) {
        after(m_services.delays.settings, [](AppDelegate &delegate) {
            delegate.showSettings();
            if (delegate.m_settingsWindowController) {
                delegate.orderOutAllWindowsExcept(delegate.m_settingsWindowController->window());
            }
        });
    }
    if (hasArgument(QStringLiteral("-panel"))) {
        after(m_services.delays.panel, [](AppDelegate &delegate) {
            delegate.showCapturePanel();
            // A second step, once the panel has had the panelFocus delay to appear. The controller
            // and its window are looked up again then, as either may be missing.
            delegate.after(delegate.m_services.delays.panelFocus, [](AppDelegate &later) {
                CapturePanelControlling *panel = later.m_capturePanelController.get();
                if (!panel || !panel->window()) {
                    return;
                }
                later.orderOutAllWindowsExcept(panel->window());
                panel->setFloating(true);
            });
        });
    }
    if (hasArgument(QStringLiteral("-cleardraft"))) {
        after(m_services.delays.clearDraft, [](AppDelegate &delegate) {
            if (delegate.m_store) {
                delegate.m_store->discardActiveDraft();
            }
        });
    }
    if (hasArgument(QStringLiteral("-inbox"))) {
        after(nextTurn, [](AppDelegate &delegate) { delegate.showInbox(); });
    }
}

// Acts at once instead of through after(), in an order fixed here and not by the caller. With
// -agents and -inbox the agents window opens first and showInbox() then takes it off the floating
// layer, so it does not cover the inbox. With -panel and -inbox the panel is shown and then hidden
// again.
void AppDelegate::handleHandedArguments(const QStringList &arguments) {
    bool handled = false;
    auto run = [&](const char *argument, const std::function<void()> &action) {
        if (arguments.contains(QLatin1String(argument))) {
            action();
            handled = true;
        }
    };
    run("-agents", [this] { showAgents(); });
    run("-firstrun", [this] { showFirstRun(); });
    // Has to come before -settings below: a window first built there reads m_settingsArguments,
    // which must hold the new arguments by then.
    if (arguments.contains(QStringLiteral("-settingsPage"))) {
        // A window already open switches section; otherwise its first opening uses these.
        QWidget *view =
            m_settingsWindowController ? m_settingsWindowController->window()->rootView() : nullptr;
        if (view) {
            // Called by name, since the view is only known as a QWidget here. The view has to keep
            // an invokable method with this name and parameter, as the compiler does not check it.
            QMetaObject::invokeMethod(view, "selectSectionFromArguments", Q_ARG(QStringList, arguments));
        } else {
            m_settingsArguments = arguments;
        }
    }
    run("-settings", [this] { showSettings(); });
    run("-panel", [this] { showCapturePanel(); });
    run(showPanelArgument.data(), [this] { showCapturePanel(); });
    run("-cleardraft", [this] {
        if (m_store) {
            m_store->discardActiveDraft();
        }
    });
    run("-inbox", [this] { showInbox(); });
    // Only arguments that go through run() count as handled; without one, the call acts like a
    // plain request to reopen the application.
    if (!handled) {
        applicationShouldHandleReopen(anyVisibleWindow());
    }
}

// Hides instead of closing, so no close event is sent and the windows can be shown again. With a
// null keep, nothing is spared except popups.
void AppDelegate::orderOutAllWindowsExcept(QWidget *keep) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window != keep && window->isVisible() && window->windowType() != Qt::Popup) {
            window->hide();
        }
    }
    if (keep) {
        bringForward(keep);
    }
}

void AppDelegate::observePendingCount() {
    if (!m_store) {
        return;
    }
    // Queued: the item is refreshed once the change is in place.
    connect(m_store.get(), &LarkspurStore::pendingCountChanged, this, &AppDelegate::updateStatusItem,
            Qt::QueuedConnection);
}

// A minimised titled window comes back first, even if other windows are visible, and the search
// ends with the first one found. The inbox opens only when there is none and nothing is visible.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (isTitledWindow(window) && window->isMinimized()) {
            window->showNormal();
            bringForward(window);
            return true;
        }
    }
    if (!hasVisibleWindows) {
        showInbox();
    }
    return true;
}

// Where no panel is supplied, the inbox window takes its place after compose(), so the hot key and
// the tray click still have an effect.
void AppDelegate::showCapturePanel() {
    letAskedWindowInFront();
    if (m_capturePanelController) {
        m_capturePanelController->show();
        return;
    }
    if (m_inboxWindowController) {
        m_inboxWindowController->presentation().compose();
        m_inboxWindowController->showWindow();
    }
}

void AppDelegate::showInbox() {
    if (m_capturePanelController) {
        m_capturePanelController->hide();
    }
    if (m_inboxWindowController) {
        letAskedWindowInFront();
        m_inboxWindowController->showWindow();
    }
}

void AppDelegate::showAgents() {
    if (!m_agentWindowController) {
        m_agentWindowController = std::make_unique<AgentWindowController>(m_services.makeAgentBrowserView);
    }
    m_agentWindowController->showWindow();
    // Floating on every show: above other applications' windows.
    m_agentWindowController->setFloating(true);
}

void AppDelegate::letAskedWindowInFront() {
    // The floating agents window would cover the window just asked for: it leaves the floating
    // layer while the application is in front, and floats again once another one is.
    if (m_agentWindowController) {
        m_agentWindowController->setFloating(false);
    }
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state) {
    // Counterpart of letAskedWindowInFront(): a state other than active puts the agents window
    // back on the floating layer.
    if (state != Qt::ApplicationActive && m_agentWindowController) {
        m_agentWindowController->setFloating(true);
    }
}

void AppDelegate::showSettings() {
    if (!m_settingsWindowController) {
        SettingsWindowController::ViewFactory makeView;
        if (m_services.makeSettingsView) {
            // The arguments are read when the view is made, not when this function is, so those
            // stored by handleHandedArguments() before the first opening count.
            makeView = [this] { return m_services.makeSettingsView(m_settingsArguments); };
        }
        m_settingsWindowController = std::make_unique<SettingsWindowController>(makeView);
    }
    letAskedWindowInFront();
    m_settingsWindowController->showWindow();
}

// Once the callback has run, m_firstRunWindowController is null again and the next call builds a
// new window; until then calls reuse the one there is. The position is worked out only for a new
// window, so showing it again does not move it.
void AppDelegate::showFirstRun() {
    if (!m_firstRunWindowController && m_services.makeFirstRun) {
        QPointer<AppDelegate> self(this);
        m_firstRunWindowController = m_services.makeFirstRun([self] {
            // Released after its window closed; deleted later, as this runs inside the controller.
            if (self && self->m_firstRunWindowController) {
                self->m_firstRunWindowController.release()->deleteLater();
            }
        });
        if (m_firstRunWindowController) {
            keepCapturePanelUsable(m_firstRunWindowController->window());
        }
    }
    if (m_firstRunWindowController) {
        letAskedWindowInFront();
        m_firstRunWindowController->showWindow();
    }
}

// Moves the window clear of the panel's action area, if a visible panel has one; otherwise the
// window stays where it is. The area is used together with the screen's geometry, so it has to be
// in screen coordinates.
void AppDelegate::keepCapturePanelUsable(QWidget *window) {
    if (!window || !m_capturePanelController || !m_capturePanelController->window() ||
        !m_capturePanelController->window()->isVisible()) {
        return;
    }
    const QRect actions = m_capturePanelController->actionArea();
    const QScreen *screen = m_capturePanelController->window()->screen();
    if (actions.isEmpty() || !screen) {
        return;
    }
    QSize frame = window->frameGeometry().size();
    // Equal sizes mean that the frame is not known yet. A 600 by 400 window is then treated as 604
    // by 440.
    if (frame == window->size()) {
        // Not decorated yet: allow for a title bar and thin side borders.
        frame += QSize(4, 40);
    }
    window->move(placeClearOf(frame, actions, screen->availableGeometry()));
}

// Does nothing when a server is held already, so a restart has to reset m_remoteService first. The
// id and the code are settled before the server is made, since it takes both, and are stored so
// that the next start uses the same ones. m_remoteService is set only after start() succeeded.
void AppDelegate::startRemoteContinuation() {
    if (m_remoteService) {
        return;
    }
    UserDefaults &defaults = UserDefaults::standard();
    QUuid executorId;
    const auto storedId = defaults.string(remoteExecutorIdKey);
    if (const auto parsed = storedId ? Uuid::parse(*storedId) : std::nullopt) {
        executorId = *parsed;
    } else {
        executorId = Uuid::create();
        defaults.setValue(remoteExecutorIdKey, Uuid::format(executorId));
    }
    QString pairingCode;
    const auto storedCode = defaults.string(remotePairingCodeKey);
    // Six is the length pairingCode() produces; a stored code of another length, such as 12345, is
    // replaced.
    if (storedCode && Text::characterCount(*storedCode) == 6) {
        pairingCode = *storedCode;
    } else {
        // The bound is exclusive, so the number lies between 0 and 999999 and fits six digits. It
        // comes from the system's random source, not from a seeded sequence.
        pairingCode = AppDelegate::pairingCode(QRandomGenerator::system()->bounded(1000000u));
        defaults.setValue(remotePairingCodeKey, pairingCode);
    }
    const QString ledgerPath =
        AppPaths::applicationSupport() + QStringLiteral("/BriskletRemote/executor-ledger.json");
    if (!m_services.makeRemoteServer) {
        return;
    }
    ShellServices::RemoteResult created = m_services.makeRemoteServer(executorId, pairingCode, ledgerPath);
    // The factory can fail in two ways: with an error text, or with a null server, for which there
    // is no reason to pass on.
    if (!created || !*created) {
        remoteContinuationFailed(created ? QString() : created.error());
        return;
    }
    if (const std::expected<void, QString> started = (*created)->start(); !started) {
        remoteContinuationFailed(started.error());
        return;
    }
    m_remoteService = std::move(*created);
}

// Once remoteSettingChanged() is connected, clearing the switch reaches it too. It finds no server
// to stop, since m_remoteService is still null after a failed start, and just refreshes the status
// item.
void AppDelegate::remoteContinuationFailed(const QString &reason) {
    // A switch left on with nothing listening would tell the user the phone can connect.
    UserDefaults::standard().setValue(remoteContinuationEnabledKey, false);
    UserNotifier &notifier = m_services.notifier ? *m_services.notifier : UserNotifier::standard();
    notifier.post(UserNotification{Uuid::format(Uuid::create()),
                                   L10n::text(QStringLiteral("远程会话未能启动，已关闭。")), reason});
}

// Pads with zeros on the left to six characters: 42 becomes 000042. Numbers from 1000000 up would
// come out longer, so the caller has to stay below that.
QString AppDelegate::pairingCode(quint32 number) {
    return QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

void AppDelegate::quit() {
    if (m_services.quitApplication) {
        m_services.quitApplication();
    }
}

// The draft is flushed before its windows are replaced, and the new preference is stored before
// configureWindows() builds the next ones. An unknown code and the language already in use end the
// call early, with nothing changed.
void AppDelegate::changeLanguage(const QString &languageCode) {
    const auto language = appLanguageFromRawValue(languageCode);
    if (!language || *language == L10n::language()) {
        return;
    }
    if (m_store) {
        m_store->flushDraft();
    }
    UserDefaults::standard().setValue(L10n::preferenceKey(), appLanguageRawValue(*language));
    if (m_store) {
        m_store->setNotification(std::nullopt);
    }
    // The old panel and inbox leave the screen before configureWindows() replaces their
    // controllers. The panel is shown again at the end; the inbox stays closed until asked for.
    if (m_capturePanelController) {
        m_capturePanelController->hide();
    }
    if (m_inboxWindowController) {
        m_inboxWindowController->window()->close();
    }
    configureWindows();
    updateStatusItem();
    showCapturePanel();
}

void AppDelegate::toggleCloudSync() {
    if (!m_syncController) {
        return;
    }
    m_syncController->setEnabled(!m_syncController->isEnabled());
    synchronizeCloudNow();
}

void AppDelegate::synchronizeCloudNow() {
    if (!m_syncController) {
        return;
    }
    // Unlike in startBootstrap(), nothing is used after the wait, so one test of the pointer is
    // enough.
    [](QPointer<IdeaSyncControlling> sync) -> QCoro::Task<void> {
        if (sync) {
            co_await sync->synchronizeNow();
        }
    }(QPointer<IdeaSyncControlling>(m_syncController.get()));
}

void AppDelegate::toggleRemoteContinuation() {
    UserDefaults &defaults = UserDefaults::standard();
    const bool wasOn = defaults.boolean(remoteContinuationEnabledKey).value_or(false);
    // The server follows the stored switch: remoteSettingChanged starts or stops it.
    defaults.setValue(remoteContinuationEnabledKey, !wasOn);
}

void AppDelegate::remoteSettingChanged(const QString &key) {
    UserDefaults &defaults = UserDefaults::standard();
    if (key == remoteContinuationEnabledKey) {
        const bool on = defaults.boolean(remoteContinuationEnabledKey).value_or(false);
        // Switching on while a server is held changes nothing, as startRemoteContinuation()
        // returns at once.
        if (on) {
            startRemoteContinuation();
        } else if (m_remoteService) {
            m_remoteService->stop();
            m_remoteService.reset();
        }
        updateStatusItem();
    } else if (key == remotePairingCodeKey && m_remoteService) {
        // A new code takes effect at once: the phone must use it from now on.
        if (defaults.string(remotePairingCodeKey) != m_remoteService->pairingCode()) {
            // The held server has to go first, or startRemoteContinuation() would return without
            // doing anything. If the new code has the wrong length, that method stores a fresh
            // one; this further change causes no second restart, because no server is held yet or
            // its code already matches.
            m_remoteService->stop();
            m_remoteService.reset();
            startRemoteContinuation();
            updateStatusItem();
        }
    }
}

void AppDelegate::refreshThreads() {
    [](QPointer<AppDelegate> self) -> QCoro::Task<void> {
        if (self && self->m_store) {
            co_await self->m_store->refreshThreads();
        }
    }(QPointer<AppDelegate>(this));
}

// The underlying error follows the explanation after a blank line. Quitting does not depend on the
// alert: without an alert service the application is still asked to quit, since no window has been
// built to work with.
void AppDelegate::presentStartupFailure(const QString &error) {
    const bool chinese = L10n::language() == AppLanguage::mandarin;
    const QString explanation =
        chinese ? QStringLiteral("无法打开本地数据存储。为避免丢失想法，应用没有切换到临时存储。")
                : QStringLiteral("Could not open local storage. The app did not switch to temporary storage, "
                                 "to protect your "
                                 "ideas.");
    if (m_services.presentCriticalAlert) {
        m_services.presentCriticalAlert(L10n::text(QStringLiteral("Brisklet 无法启动")),
                                        explanation + QStringLiteral("\n\n") + error,
                                        L10n::text(QStringLiteral("退出")));
    }
    quit();
}
