#include "shell/status_item.h"

#include "design/menu_clearing.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// How often the tray is looked for again: a tray host can start or end while the application runs.
constexpr int trayCheckIntervalMs = 3000;

// The application's own mark, compiled in. A theme may draw it differently, but only under the
// application's own name: no action icon of the theme stands in for it.
QIcon statusIcon() {
    return QIcon::fromTheme(QStringLiteral("pebblewright-tray"),
                            QIcon(QStringLiteral(":/icons/pebblewright-tray.svg")));
}

} // namespace

StatusItem::StatusItem(StateSource state, TrayCheck trayAvailable, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_trayAvailable(std::move(trayAvailable))
    , m_tray(new QSystemTrayIcon(this))
    , m_menu(new QMenu) {
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            Q_EMIT clicked();
        }
    });
    m_tray->setIcon(statusIcon());
    rebuildMenu();
    update();
    m_tray->show();
    m_shownInTray = !m_trayAvailable || m_trayAvailable();
    if (m_trayAvailable) {
        auto *trayCheck = new QTimer(this);
        trayCheck->setInterval(trayCheckIntervalMs);
        connect(trayCheck, &QTimer::timeout, this, &StatusItem::checkTray);
        trayCheck->start();
    }
}

StatusItem::~StatusItem() {
    delete m_menu;
}

void StatusItem::update() {
    const StatusMenuState state = m_state();
    m_toolTip = StatusMenuModel::toolTip(state);
    m_accessibilityValue = StatusMenuModel::accessibilityValue(state);
    m_tray->setToolTip(m_toolTip);
}

QIcon StatusItem::icon() const {
    return m_tray->icon();
}

void StatusItem::rebuildMenu() {
    clearMenu(m_menu);
    fillMenu(m_menu);
}

void StatusItem::fillMenu(QMenu *menu) {
    fill(menu, StatusMenuModel::build(m_state()));
}

void StatusItem::checkTray() {
    const bool shown = !m_trayAvailable || m_trayAvailable();
    if (shown == m_shownInTray) {
        return;
    }
    // Qt places the icon in a tray that appears later by itself.
    m_shownInTray = shown;
    Q_EMIT shownInTrayChanged(shown);
}

void StatusItem::fill(QMenu *menu, const QList<StatusMenuEntry> &entries) {
    for (const StatusMenuEntry &entry : entries) {
        if (entry.kind == StatusMenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        if (!entry.submenu.isEmpty()) {
            QMenu *submenu = menu->addMenu(entry.title);
            fill(submenu, entry.submenu);
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + entry.shortcut.toUpper()));
        }
        if (entry.action != StatusMenuAction::none) {
            const StatusMenuAction chosen = entry.action;
            const QString languageCode = entry.languageCode;
            // Queued: the menu closes before a window opens or the language switch rebuilds this menu.
            connect(
                action, &QAction::triggered, this,
                [this, chosen, languageCode] { Q_EMIT actionChosen(chosen, languageCode); },
                Qt::QueuedConnection);
        }
    }
}
