/*
 * Declares a bus object whose public slots are the methods that callers reach, while tests read
 * the recorded calls directly. Registration happens in the constructor and can fail, so a test
 * checks isRegistered() before relying on it.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A minimal org.freedesktop.Notifications service on its own connection to
// the (private) session bus, recording what it is asked to show.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call, with its arguments as they arrived.
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities);
    ~FakeNotificationServer() override;

    bool isRegistered() const { return m_registered; }
    QList<Received> received;

public Q_SLOTS:
    QStringList GetCapabilities();
    // Qt derives the D-Bus signature from these parameter types, so changing one changes what
    // callers must send.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    bool m_registered = false;
    uint m_nextId = 1;
};
