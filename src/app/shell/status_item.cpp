#include "shell/status_item.h"

#include "design/menu_clearing.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace {

// The application's own mark, compiled in. A theme may draw it differently, but only under the
// mark's own name: no other icon of the theme stands in for it, not even the window icon
// "pebblewright" that the theme lookup would take for a missing "pebblewright-tray".
QIcon statusIcon() {
    const QString name = QStringLiteral("pebblewright-tray");
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return QIcon(QStringLiteral(":/icons/pebblewright-tray.svg"));
}

} // namespace

StatusItem::StatusItem(StateSource state, TrayCheck trayAvailable,
                       std::chrono::milliseconds trayCheckInterval, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_trayAvailable(std::move(trayAvailable))
    , m_tray(new QSystemTrayIcon(this))
    , m_menu(new QMenu) {
    for (const StatusMenuEntry &entry : StatusMenuModel::build(m_state())) {
        if (entry.kind == StatusMenuEntry::Kind::item && !entry.shortcut.isEmpty()) {
            auto *action = new QAction(entry.title, this);
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + entry.shortcut.toUpper()));
            action->setData(QVariant::fromValue(entry.action));
            chooseWhenTriggered(action, entry.action, entry.languageCode);
            m_shortcutActions.append(action);
        }
    }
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
    // Looked for again from time to time: a tray host can start or end while the application runs.
    if (m_trayAvailable) {
        auto *trayCheck = new QTimer(this);
        trayCheck->setInterval(trayCheckInterval);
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
        if (QAction *shared = shortcutActionFor(entry)) {
            shared->setText(entry.title);
            shared->setEnabled(entry.enabled);
            menu->addAction(shared);
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (entry.action != StatusMenuAction::none) {
            chooseWhenTriggered(action, entry.action, entry.languageCode);
        }
    }
}

void StatusItem::chooseWhenTriggered(QAction *action, StatusMenuAction chosen, const QString &languageCode) {
    // Queued: the menu closes before a window opens or the language switch rebuilds this menu.
    connect(
        action, &QAction::triggered, this,
        [this, chosen, languageCode] { Q_EMIT actionChosen(chosen, languageCode); }, Qt::QueuedConnection);
}

QAction *StatusItem::shortcutActionFor(const StatusMenuEntry &entry) const {
    if (entry.shortcut.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(m_shortcutActions.begin(), m_shortcutActions.end(), [&](QAction *action) {
        return action->data().value<StatusMenuAction>() == entry.action;
    });
    return found == m_shortcutActions.end() ? nullptr : *found;
}
