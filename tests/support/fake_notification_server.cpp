/*
 * Takes the notification service name on the session bus and answers its methods with fixed or
 * counted values. The constructor connects, exports the slots and claims the name; the destructor
 * undoes this in reverse. Notify adds each call to the list that tests read.
 */
#include "support/fake_notification_server.h"

#include <QDBusConnectionInterface>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString connectionName = QStringLiteral("fake-notification-server");
} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    , m_capabilities(std::move(capabilities)) {
    // Stops at the first step that fails. The object is exported before the name is claimed, so a
    // client that sees the name finds the object in place.
    m_registered = m_connection.isConnected() &&
                   m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                               QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(serviceName);
}

FakeNotificationServer::~FakeNotificationServer() {
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(connectionName);
}

QStringList FakeNotificationServer::GetCapabilities() {
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &,
                                    const QString &summary, const QString &body, const QStringList &,
                                    const QVariantMap &hints, int timeout) {
    // The icon and the actions are left out of the record.
    received.append({appName, replacesId, summary, body, hints, timeout});
    // Ids count up from 1, because 0 stands for no notification.
    return m_nextId++;
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                     QString &specVersion) {
    // Qt sends the return value first and then these references as further output values.
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
