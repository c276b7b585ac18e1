#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Advertises one DNS-SD service through the Avahi daemon's D-Bus API. On a name
// collision it takes the daemon's alternative name. Without a daemon nothing is
// advertised and the failure is logged once per run.
class AvahiServiceAdvertiser : public QObject {
    Q_OBJECT

public:
    // The bus is injectable: the daemon lives on the system bus, tests use a private one.
    AvahiServiceAdvertiser(QDBusConnection bus, QString name, QString type, QObject *parent = nullptr);
    ~AvahiServiceAdvertiser() override;

    // Asynchronous: the outcome arrives as established() or failed().
    void advertise(quint16 port);
    // Removes the advertisement (frees the entry group).
    void withdraw();

    // The name the daemon registered, once established (may differ after a collision).
    QString advertisedName() const { return m_name; }
    bool isEstablished() const { return m_established; }

Q_SIGNALS:
    void established(const QString &name);
    void failed(const QString &reason);

private Q_SLOTS:
    void onStateChanged(int state, const QString &error);

private:
    void addService();
    void commit();
    void takeAlternativeName(bool resetFirst);
    void fail(const QString &reason);

    QDBusConnection m_bus;
    QString m_name;
    QString m_type;
    quint16 m_port = 0;
    QString m_groupPath;
    bool m_established = false;
    // Guards against a daemon that answers every alternative with another collision.
    int m_collisions = 0;
};
