#include "shell/status_item.h"

#include "design/menu_clearing.h"
#include "design/symbol_icon.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

QIcon statusIcon() {
    QIcon icon = symbolIcon(u"lightbulb");
    if (!icon.isNull()) {
        return icon;
    }
    // Without an icon theme: a plain dot, so the tray still shows something to click.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xf5, 0xc5, 0x42));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 3, 14, 14));
    return QIcon(pixmap);
}

} // namespace

StatusItem::StatusItem(StateSource state, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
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
    fill(m_menu, StatusMenuModel::build(m_state()));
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
