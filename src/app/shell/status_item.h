#pragma once

#include "shell/status_menu_model.h"

#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

// The tray icon: a left click asks for the capture panel, the menu is built
// anew from the model every time it opens. Every action is in the menu, as
// some desktops open the menu on any click.
class StatusItem : public QObject {
    Q_OBJECT

public:
    using StateSource = std::function<StatusMenuState()>;

    explicit StatusItem(StateSource state, QObject *parent = nullptr);
    ~StatusItem() override;

    // Refreshes icon, tooltip and accessibility texts.
    void update();
    // Rebuilds the menu from the state of this moment.
    void rebuildMenu();

    QMenu *menu() const { return m_menu; }
    QString toolTip() const { return m_toolTip; }
    QString accessibilityValue() const { return m_accessibilityValue; }

Q_SIGNALS:
    void clicked();
    void actionChosen(StatusMenuAction action, const QString &languageCode);

private:
    void fill(QMenu *menu, const QList<StatusMenuEntry> &entries);

    StateSource m_state;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QString m_toolTip;
    QString m_accessibilityValue;
};
