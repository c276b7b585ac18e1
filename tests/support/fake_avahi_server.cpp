/*
 * Answers Avahi's D-Bus calls from memory, with no network behind it. The server object at "/"
 * creates entry groups, and each group writes its services into the server's shared list and
 * remembers their positions there. Commit marks those services and later sends the outcome as a
 * StateChanged signal, so an event loop must be running for it to arrive. Every handled call is
 * also logged in order in the server's calls list.
 */
#include "support/fake_avahi_server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUuid>

namespace {

QDBusConnection connectToBus(const QString &address) {
    // Qt hands back the existing connection when a name is reused, so a fresh UUID gives each fake
    // its own.
    const QString name = QStringLiteral("fake-avahi-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (address.isEmpty()) {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    return QDBusConnection::connectToBus(address, name);
}

} // namespace

FakeAvahiServer::FakeAvahiServer(const QString &busAddress)
    : m_connection(connectToBus(busAddress)) {
    // The type has to be known to Qt D-Bus before AddService, which takes such a list, can be
    // called remotely.
    qDBusRegisterMetaType<QList<QByteArray>>();
    // The object is exported before the service name is claimed, so a client that sees the name
    // can already call "/".
    m_registered = m_connection.isConnected() &&
                   m_connection.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.Avahi"));
}

FakeAvahiServer::~FakeAvahiServer() {
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Avahi"));
    // Qt also holds the connection under its name, so destroying the member alone would not close
    // it.
    QDBusConnection::disconnectFromBus(m_connection.name());
}

QDBusObjectPath FakeAvahiServer::EntryGroupNew() {
    calls.append(QStringLiteral("EntryGroupNew"));
    const QString path = QStringLiteral("/Client1/EntryGroup%1").arg(m_nextGroup++);
    auto *group = new FakeAvahiEntryGroup(*this, path);
    // The server owns the group; Free only marks its services, and the object lives until the
    // server goes.
    group->setParent(this);
    m_connection.registerObject(path, group, QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}

QString FakeAvahiServer::GetAlternativeServiceName(const QString &name) {
    calls.append(QStringLiteral("GetAlternativeServiceName ") + name);
    // Avahi's form: "Name #2", "Name #3", …
    const qsizetype hash = name.lastIndexOf(QStringLiteral(" #"));
    bool numbered = false;
    // "Printer #2" splits at index 7 and becomes "Printer #3". "Printer #x" has no number after
    // the mark, so it becomes "Printer #x #2".
    const int number = hash >= 0 ? name.mid(hash + 2).toInt(&numbered) : 0;
    if (numbered) {
        return name.left(hash) + QStringLiteral(" #") + QString::number(number + 1);
    }
    return name + QStringLiteral(" #2");
}

void FakeAvahiServer::emitState(const QString &path, int state) {
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.Avahi.EntryGroup"),
                                                     QStringLiteral("StateChanged"));
    signal << state << QString();
    m_connection.send(signal);
}

FakeAvahiEntryGroup::FakeAvahiEntryGroup(FakeAvahiServer &server, QString path)
    : m_server(server)
    , m_path(std::move(path)) {}

void FakeAvahiEntryGroup::AddService(int, int, uint, const QString &name, const QString &type,
                                     const QString &domain, const QString &, ushort port,
                                     const QList<QByteArray> &) {
    m_server.calls.append(QStringLiteral("AddService ") + name);
    if (m_server.takenNames.contains(name)) {
        sendErrorReply(QStringLiteral("org.freedesktop.Avahi.CollisionError"),
                       QStringLiteral("Local name collision"));
        return;
    }
    m_server.services.append({name, type, domain, port, false, false});
    // Positions stay valid because services only grows here, whereas pointers would break when the
    // list reallocates.
    m_entries.append(m_server.services.size() - 1);
}

void FakeAvahiEntryGroup::Commit() {
    m_server.calls.append(QStringLiteral("Commit"));
    bool collides = false;
    for (qsizetype index : m_entries) {
        FakeAvahiServer::Service &service = m_server.services[index];
        service.committed = true;
        if (m_server.onCommit) {
            m_server.onCommit(service);
        }
        // remove is true only while the name is present, so each name collides once and a later
        // commit succeeds. One collision decides the state of the whole group.
        if (m_server.collideAfterCommit.remove(service.name)) {
            collides = true;
        }
    }
    const QString path = m_path;
    // The callback captures no group pointer, and with the server as context it is dropped if the
    // server is destroyed first. State 3 reports a collision, 2 an established group.
    FakeAvahiServer *server = &m_server;
    // The daemon reports the outcome later, as a signal.
    QTimer::singleShot(0, server, [server, path, collides] { server->emitState(path, collides ? 3 : 2); });
}

void FakeAvahiEntryGroup::Reset() {
    m_server.calls.append(QStringLiteral("Reset"));
    for (qsizetype index : m_entries) {
        m_server.services[index].freed = true;
    }
    m_entries.clear();
}

void FakeAvahiEntryGroup::Free() {
    m_server.calls.append(QStringLiteral("Free"));
    Reset();
    // Reset has just logged itself; removing that entry leaves a single "Free" for the call.
    m_server.calls.removeLast();
}
