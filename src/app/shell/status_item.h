#pragma once

#include "shell/status_menu_model.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon: a left click asks for the capture panel, the menu is built
// anew from the model every time it opens. Every action is in the menu, as
// some desktops open the menu on any click.
class StatusItem : public QObject {
    Q_OBJECT

public:
    using StateSource = std::function<StatusMenuState()>;

    using TrayCheck = std::function<bool()>;

    // `trayAvailable` answers whether a tray host runs now; it is asked again every
    // `trayCheckInterval`.
    explicit StatusItem(StateSource state, TrayCheck trayAvailable = {},
                        std::chrono::milliseconds trayCheckInterval = std::chrono::seconds(3),
                        QObject *parent = nullptr);
    ~StatusItem() override;

    // Refreshes icon, tooltip and accessibility texts.
    void update();
    // Rebuilds the menu from the state of this moment.
    void rebuildMenu();
    // Adds the status menu's entries of this moment to `menu`, wired like the tray's own.
    void fillMenu(QMenu *menu);
    // Whether a tray shows the item; checked again from time to time, as a tray host can
    // appear or go away while the application runs.
    bool isShownInTray() const { return m_shownInTray; }

    // One action for each entry that shows a key. Every menu shows these same actions, and the
    // application's windows take them, so the key works there: a copy of its own in each menu
    // would make the key ambiguous wherever a menu's button is.
    const QList<QAction *> &shortcutActions() const { return m_shortcutActions; }

    QMenu *menu() const { return m_menu; }
    QString toolTip() const { return m_toolTip; }
    QString accessibilityValue() const { return m_accessibilityValue; }

Q_SIGNALS:
    void clicked();
    void shownInTrayChanged(bool shown);
    void actionChosen(StatusMenuAction action, const QString &languageCode);

private:
    void fill(QMenu *menu, const QList<StatusMenuEntry> &entries);
    void checkTray();
    void chooseWhenTriggered(QAction *action, StatusMenuAction chosen, const QString &languageCode);
    QAction *shortcutActionFor(const StatusMenuEntry &entry) const;

    StateSource m_state;
    TrayCheck m_trayAvailable;
    bool m_shownInTray = true;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_shortcutActions;
    QString m_toolTip;
    QString m_accessibilityValue;
};
