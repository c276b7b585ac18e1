#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusMessage;

// The desktop's wish for less motion. The freedesktop settings portal's
// "org.gnome.desktop.interface" "enable-animations" decides where a portal answers it (and is
// followed while it changes); otherwise KDE's kdeglobals, whose [KDE] AnimationDurationFactor
// of 0 turns animations off. Without either, motion is not reduced.
class ReduceMotionSetting : public QObject {
    Q_OBJECT

public:
    // The session bus and $XDG_CONFIG_HOME (else ~/.config).
    explicit ReduceMotionSetting(QObject *parent = nullptr);
    ReduceMotionSetting(const QDBusConnection &bus, const QString &configHome, QObject *parent = nullptr);

    // The portal's answer when it gave one, else kdeglobals as it is now on disk.
    bool reduceMotion() const;
    // The portal's value, once it has answered.
    std::optional<bool> portalValue() const { return m_portalValue; }

    // [KDE] AnimationDurationFactor == 0 in a kdeglobals file; none when the file or key is missing.
    static std::optional<bool> readKdeGlobals(const QString &path);

Q_SIGNALS:
    void portalValueChanged();

private Q_SLOTS:
    void settingChanged(const QDBusMessage &message);

private:
    void ask(const QString &method);
    void takeAnswer(QDBusPendingCallWatcher *watcher, const QString &method);
    void setPortalValue(std::optional<bool> value);

    QDBusConnection m_bus;
    QString m_kdeGlobals;
    std::optional<bool> m_portalValue;
};
