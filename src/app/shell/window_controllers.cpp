/*
 * Builds the inbox, agents and settings windows, each owned by a controller that fills it with the
 * view its factory returns. Showing any of them goes through one shared helper that also restores
 * and activates the window. Only the agents window has further state: whether it currently floats
 * above normal windows.
 */
#include "shell/window_controllers.h"

#include "design/brisklet_fonts.h"
#include "inbox/inbox_presentation.h"
#include "l10n/l10n.h"
#include "platform/x11_panel_state.h"

namespace {

// show() alone leaves a minimized window minimized, hence showNormal(). raise() changes the
// stacking and activateWindow() asks for the focus; neither does the other's work.
void bringForward(QWidget *window) {
    window->show();
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

} // namespace

// The presentation is created before the view that receives a reference to it. On destruction
// m_window goes first, as a member, and the presentation later, as a child of the QObject base.
InboxWindowController::InboxWindowController(const ViewFactory &makeView, QObject *parent)
    : QObject(parent)
    , m_presentation(new InboxPresentation(this))
    , m_window(std::make_unique<AppWindow>(AppWindowSpec{
          .objectName = QStringLiteral("inboxWindow"),
          .contentSize = briskletScaled(QSize(1040, 680)),
          .title = QStringLiteral("Brisklet"),
          .minimumSize = briskletScaled(QSize(460, 520)),
          .autosaveName = QStringLiteral("Pebblewright.Inbox"),
          .miniaturizable = true,
          .closeHides = true,
      })) {
    // An empty factory is allowed and leaves the window without a root view; calling it would
    // throw.
    if (makeView) {
        m_window->setRootView(makeView(*m_presentation));
    }
}

InboxWindowController::~InboxWindowController() = default;

void InboxWindowController::showWindow() {
    bringForward(m_window.get());
}

AgentWindowController::AgentWindowController(const ViewFactory &makeView, QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<AppWindow>(AppWindowSpec{
          .objectName = QStringLiteral("agentsWindow"),
          .contentSize = briskletScaled(QSize(900, 620)),
          .title = L10n::text(QStringLiteral("本机 Agent")),
          .minimumSize = briskletScaled(QSize(760, 480)),
          .autosaveName = QStringLiteral("Brisklet.Agents"),
          .miniaturizable = false,
          .closeHides = false,
          // Later changes go to the mapped window.
          .floating = true,
      })) {
    if (makeView) {
        m_window->setRootView(makeView());
    }
}

AgentWindowController::~AgentWindowController() = default;

void AgentWindowController::showWindow() {
    // Has to be checked before bringForward(), which makes the window visible. A window closed
    // while lowered would otherwise keep m_floating false, and the next setFloating(false) would
    // return early although the window is on top again.
    if (!m_window->isVisible()) {
        // Mapped anew with the stay-on-top hint it was built with.
        m_floating = true;
    }
    bringForward(m_window.get());
}

void AgentWindowController::setFloating(bool floating) {
    // A request for a hidden window is dropped, not remembered, because showWindow() starts from
    // floating anyway.
    if (floating == m_floating || !m_window->isVisible()) {
        return;
    }
    m_floating = floating;
    // A message to the window manager: toggling Qt's flag would re-create the window.
    X11PanelState::setAbove(m_window.get(), floating);
}

SettingsWindowController::SettingsWindowController(const ViewFactory &makeView, QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<AppWindow>(AppWindowSpec{
          .objectName = QStringLiteral("settingsWindow"),
          .contentSize = briskletScaled(QSize(900, 544)),
          .title = L10n::text(QStringLiteral("设置")),
          .minimumSize = briskletScaled(QSize(760, 520)),
          .autosaveName = QStringLiteral("Brisklet.Settings"),
          .miniaturizable = true,
          .closeHides = false,
      })) {
    if (makeView) {
        m_window->setRootView(makeView());
    }
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow() {
    bringForward(m_window.get());
}
