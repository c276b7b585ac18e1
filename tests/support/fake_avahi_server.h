#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

class FakeAvahiEntryGroup;

// A minimal org.freedesktop.Avahi daemon on its own connection to a (private) bus:
// hands out entry groups, records the services added and committed, and reports
// a collision for names it is told are taken.
class FakeAvahiServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Avahi.Server")

public:
    struct Service {
        QString name;
        QString type;
        QString domain;
        quint16 port = 0;
        bool committed = false;
        bool freed = false;
    };

    // Connects to the bus at the address (empty: the session bus) and owns the name.
    explicit FakeAvahiServer(const QString &busAddress = {});
    ~FakeAvahiServer() override;

    bool isRegistered() const { return m_registered; }
    // AddService with one of these names fails with Avahi's collision error.
    QSet<QString> takenNames;
    // A name that collides only after Commit (another host claimed it on the network).
    QSet<QString> collideAfterCommit;
    // Every service added, in order; an entry stays after a Reset or Free, marked.
    QList<Service> services;
    QStringList calls;
    // Called for every service when its group is committed.
    std::function<void(const Service &service)> onCommit;

public Q_SLOTS:
    QDBusObjectPath EntryGroupNew();
    QString GetAlternativeServiceName(const QString &name);

private:
    friend class FakeAvahiEntryGroup;
    void emitState(const QString &path, int state);

    QDBusConnection m_connection;
    bool m_registered = false;
    int m_nextGroup = 1;
};

class FakeAvahiEntryGroup : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Avahi.EntryGroup")

public:
    FakeAvahiEntryGroup(FakeAvahiServer &server, QString path);

public Q_SLOTS:
    void AddService(int interface, int protocol, uint flags, const QString &name, const QString &type,
                    const QString &domain, const QString &host, ushort port, const QList<QByteArray> &txt);
    void Commit();
    void Reset();
    void Free();

private:
    FakeAvahiServer &m_server;
    QString m_path;
    QList<qsizetype> m_entries;
};
