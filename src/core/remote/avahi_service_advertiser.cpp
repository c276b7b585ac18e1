/*
 * Publishes a network service through the Avahi daemon with a chain of asynchronous D-Bus calls,
 * each started by the reply to the one before. `advertise` obtains an entry group, the service is
 * added to it and the group is committed; success is then reported by the group's StateChanged
 * signal. A name collision, at adding or later, asks Avahi for another name and goes back to the
 * adding step. `withdraw` frees the group, and the destructor calls it too.
 */
#include "remote/avahi_service_advertiser.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(advertiserLog, "pebblewright.remote.advertiser")

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString groupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
const QString collisionError = QStringLiteral("org.freedesktop.Avahi.CollisionError");

// Avahi's constants: any interface, any protocol, the entry group's states.
constexpr int ifaceUnspecified = -1;
constexpr int protoUnspecified = -1;
constexpr int groupEstablished = 2;
constexpr int groupCollision = 3;
constexpr int groupFailure = 4;
// Counting from 0, sixteen renames are tried and the seventeenth collision gives up.
constexpr int mostCollisions = 16;

// Shared by all advertisers in the process, so the warning is logged once however many of them
// fail.
std::atomic_bool loggedUnavailable = false;

} // namespace

AvahiServiceAdvertiser::AvahiServiceAdvertiser(QDBusConnection bus, QString name, QString type,
                                               QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_name(std::move(name))
    , m_type(std::move(type)) {
    // `addService` sends its text records as this list type, which D-Bus carries as an array of
    // byte arrays.
    qDBusRegisterMetaType<QList<QByteArray>>();
}

AvahiServiceAdvertiser::~AvahiServiceAdvertiser() {
    withdraw();
}

void AvahiServiceAdvertiser::advertise(quint16 port) {
    m_port = port;
    if (!m_bus.isConnected()) {
        fail(QStringLiteral("no D-Bus connection to the Avahi daemon"));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        avahiService, QStringLiteral("/"), serverInterface, QStringLiteral("EntryGroupNew"));
    // The watcher is a child of this object, which is also the connection's context, so a reply
    // arriving after destruction runs no callback.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            fail(reply.error().message());
            return;
        }
        m_groupPath = reply.value().path();
        // Subscribed before anything is added or committed, so no state change that follows from
        // those steps is missed.
        m_bus.connect(avahiService, m_groupPath, groupInterface, QStringLiteral("StateChanged"), this,
                      SLOT(onStateChanged(int, QString)));
        addService();
    });
}

void AvahiServiceAdvertiser::addService() {
    QDBusMessage call = QDBusMessage::createMethodCall(avahiService, m_groupPath, groupInterface,
                                                       QStringLiteral("AddService"));
    // AddService takes interface, protocol, flags, name, type, domain, host, port and text records
    // in this order and with exact D-Bus types. `fromValue<quint16>` keeps the port an unsigned
    // 16-bit value; passed plainly it would be promoted to int and no longer match.
    call << ifaceUnspecified << protoUnspecified << 0u << m_name << m_type << QString() << QString()
         << QVariant::fromValue<quint16>(m_port) << QVariant::fromValue(QList<QByteArray>());
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            // A name already used on this machine is refused right here, while one taken elsewhere
            // on the network shows up later as a state change. Nothing was added to the group, so
            // it needs no reset.
            if (reply.error().name() == collisionError) {
                takeAlternativeName(false);
            } else {
                fail(reply.error().message());
            }
            return;
        }
        commit();
    });
}

// Only a failure is handled here. A successful reply means the daemon accepted the request, not
// that the name is established.
void AvahiServiceAdvertiser::commit() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(avahiService, m_groupPath, groupInterface, QStringLiteral("Commit"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            fail(reply.error().message());
        }
    });
}

void AvahiServiceAdvertiser::takeAlternativeName(bool resetFirst) {
    if (++m_collisions > mostCollisions) {
        fail(QStringLiteral("every alternative name collides"));
        return;
    }
    if (resetFirst) {
        // A committed group must be emptied before it takes the service again.
        m_bus.asyncCall(QDBusMessage::createMethodCall(avahiService, m_groupPath, groupInterface,
                                                       QStringLiteral("Reset")));
    }
    // Both calls go out on one connection in order, so the reset is ahead of the next AddService
    // although its reply is not awaited.
    QDBusMessage call = QDBusMessage::createMethodCall(avahiService, QStringLiteral("/"), serverInterface,
                                                       QStringLiteral("GetAlternativeServiceName"));
    // Avahi derives the new name from the current one, typically "Name" to "Name #2". Storing each
    // result in `m_name` lets a further collision move on to "Name #3".
    call << m_name;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QString> reply = *finished;
        if (reply.isError()) {
            fail(reply.error().message());
            return;
        }
        qCInfo(advertiserLog) << "service name" << m_name << "is taken; advertising as" << reply.value();
        m_name = reply.value();
        addService();
    });
}

void AvahiServiceAdvertiser::onStateChanged(int state, const QString &error) {
    switch (state) {
    case groupEstablished:
        // Repeated reports of the same state emit `established` once. A collision or failure
        // clears the flag, so a later success is announced again with the name then in use.
        if (!m_established) {
            m_established = true;
            Q_EMIT established(m_name);
        }
        break;
    case groupCollision:
        m_established = false;
        takeAlternativeName(true);
        break;
    case groupFailure:
        m_established = false;
        fail(error);
        break;
    // The other states, uncommitted and registering, are steps on the way and need no action.
    default:
        break;
    }
}

void AvahiServiceAdvertiser::withdraw() {
    if (m_groupPath.isEmpty()) {
        return;
    }
    // Disconnected before the group is freed, so no state change caused by that reaches the slot.
    m_bus.disconnect(avahiService, m_groupPath, groupInterface, QStringLiteral("StateChanged"), this,
                     SLOT(onStateChanged(int, QString)));
    // Freeing the group removes the service; the reply is not needed.
    m_bus.asyncCall(
        QDBusMessage::createMethodCall(avahiService, m_groupPath, groupInterface, QStringLiteral("Free")));
    // The empty path turns a second call, such as the destructor's, into a no-op.
    m_groupPath.clear();
    m_established = false;
}

void AvahiServiceAdvertiser::fail(const QString &reason) {
    // `exchange` returns the previous value, so just the first failure logs, even with several
    // threads. The signal below is emitted for every failure, and the group is left for `withdraw`
    // to free.
    if (!loggedUnavailable.exchange(true)) {
        qCWarning(advertiserLog) << "the service is not advertised (the server still answers):" << reason;
    }
    Q_EMIT failed(reason);
}
