/*
 * Registers the shortcut through a chain of asynchronous portal calls. create checks that the
 * portal is on the bus and requests a session; onSessionCreated stores its handle, subscribes to
 * Activated and binds the shortcut; onActivated then passes matching presses to trigger. Both
 * setup calls go through callWithResponse, and their failures surface as registrationFailed after
 * create has returned a hot key.
 */
#include "platform/portal_global_hot_key.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Sent when binding and compared in onActivated, so both places must use the same value.
const QString shortcutId = QStringLiteral("capture");

// Travels as the D-Bus structure (sa{sv}); the order in which the operators below stream the
// fields is the wire format.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Registering the type with QtDBus needs this reading direction too; fields come out in the order
// they went in.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

GlobalHotKey::Result PortalGlobalHotKey::create(Action action) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The service lookup waits for the bus to answer, which lets a missing portal be reported here
    // as an error instead of later by signal.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(portalService).value()) {
        return std::unexpected(RegistrationError::eventHandler);
    }
    // Both types must be registered before bindShortcuts puts the list into a message.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // make_unique cannot reach the private constructor.
    std::unique_ptr<PortalGlobalHotKey> hotKey(new PortalGlobalHotKey(std::move(action)));
    hotKey->createSession();
    return hotKey;
}

PortalGlobalHotKey::PortalGlobalHotKey(Action action)
    : GlobalHotKey(std::move(action)) {}

PortalGlobalHotKey::~PortalGlobalHotKey() {
    // The handle is empty until CreateSession has been answered, and then there is no known
    // session to close.
    if (!m_sessionHandle.isEmpty()) {
        QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
            portalService, m_sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close")));
    }
}

void PortalGlobalHotKey::callWithResponse(const QString &method, const QVariantList &arguments,
                                          const char *responseSlot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The request object path is predictable; subscribing before the call avoids missing a fast answer.
    const QString token = QStringLiteral("pebblewright%1").arg(++m_tokenCounter);
    // The unique bus name becomes a path element: ":1.42" turns into "1_42", so the first call
    // listens on .../request/1_42/pebblewright1.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"), this, responseSlot);

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    QVariantList withOptions = arguments;
    // Callers must pass the options map as the last argument; it is taken off, given the token and
    // put back. The portal names its request object after that token, so it has to equal the one
    // subscribed to above.
    QVariantMap options = withOptions.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    withOptions.append(options);
    call.setArguments(withOptions);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // Only a failure of the call itself shows up here; a refusal arrives as a nonzero response
        // in the slot.
        if (finished->isError()) {
            Q_EMIT registrationFailed();
        }
    });
}

void PortalGlobalHotKey::createSession() {
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("pebblewright"));
    // The slot is looked up by this text at run time, so renaming it or changing its parameters
    // must be repeated here.
    callWithResponse(QStringLiteral("CreateSession"), {options}, SLOT(onSessionCreated(uint, QVariantMap)));
}

void PortalGlobalHotKey::onSessionCreated(uint response, const QVariantMap &results) {
    m_sessionHandle = results.value(QStringLiteral("session_handle")).toString();
    if (response != 0 || m_sessionHandle.isEmpty()) {
        Q_EMIT registrationFailed();
        return;
    }
    // Subscribing comes before binding, so a press right after the binding is not missed.
    QDBusConnection::sessionBus().connect(
        portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bindShortcuts();
}

void PortalGlobalHotKey::bindShortcuts() {
    PortalShortcut shortcut;
    shortcut.id = shortcutId;
    shortcut.properties.insert(QStringLiteral("description"), QStringLiteral("Capture an idea"));
    shortcut.properties.insert(QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+space"));
    const PortalShortcuts shortcuts{shortcut};
    // The session handle ties the shortcut to the session opened earlier; the empty map comes
    // last, where callWithResponse adds its token.
    callWithResponse(QStringLiteral("BindShortcuts"),
                     {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariant::fromValue(shortcuts),
                      QString(), QVariantMap()},
                     SLOT(onShortcutsBound(uint, QVariantMap)));
}

void PortalGlobalHotKey::onShortcutsBound(uint response, const QVariantMap &) {
    // Success needs no further step, since Activated is already subscribed.
    if (response != 0) {
        Q_EMIT registrationFailed();
    }
}

void PortalGlobalHotKey::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                     const QVariantMap &) {
    // The subscription covers the portal's one shared object path, so the session and the id are
    // both checked before the action is scheduled.
    if (session.path() == m_sessionHandle && id == shortcutId) {
        trigger();
    }
}
