/*
 * Sends desktop notifications over D-Bus to the org.freedesktop.Notifications service. Posts are
 * held back until the server has said whether it reads markup in bodies: post queues them,
 * askCapabilities asks, and the reply handler stores the answer and sends the queue. Later posts
 * go straight to send, which shapes the body by the stored answer. requestAuthorization stands
 * apart from this path and just checks that the service replies.
 */
#include "platform/user_notifier.h"

#include "platform/freedesktop_notifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// How long the first-run check waits for the service.
constexpr int authorizationTimeoutMs = 3000;

// Not owned: an installed notifier has to be uninstalled with setStandard(nullptr) before it is
// destroyed, or standard() returns a dangling reference.
UserNotifier *installedNotifier = nullptr;

} // namespace

UserNotifier::~UserNotifier() = default;

UserNotifier &UserNotifier::standard() {
    if (installedNotifier) {
        return *installedNotifier;
    }
    static FreedesktopNotifier desktop;
    return desktop;
}

void UserNotifier::setStandard(UserNotifier *notifier) {
    installedNotifier = notifier;
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QObject *parent)
    : UserNotifier(parent)
    , m_connection(std::move(connection)) {}

// With markup on, the body "1 < 2" goes out as "1 &lt; 2"; a plain-text server would show those
// entities literally, so it gets the body unchanged.
QString FreedesktopNotifier::bodyForServer(const QString &body, bool serverReadsMarkup) {
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

void FreedesktopNotifier::post(const UserNotification &notification) {
    // Tests whether an answer is stored, not whether it is yes: a stored false also goes straight
    // to send.
    if (m_serverReadsMarkup) {
        send(notification);
        return;
    }
    m_waiting.append(notification);
    askCapabilities();
}

void FreedesktopNotifier::askCapabilities() {
    // Posts made while the call is under way just join m_waiting, since one reply sends the whole
    // list in order.
    if (m_askingCapabilities) {
        return;
    }
    m_askingCapabilities = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_askingCapabilities = false;
        QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer assume markup: an escaped "&amp;" is better than a swallowed tag.
        m_serverReadsMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        const QList<UserNotification> waiting = std::exchange(m_waiting, {});
        for (const UserNotification &notification : waiting) {
            send(notification);
        }
    });
}

void FreedesktopNotifier::send(const UserNotification &notification) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("suppress-sound"), true);
    // The C++ types set the D-Bus signature, susssasa{sv}i, hence the explicit uint and int.
    // m_serverReadsMarkup is dereferenced here, so send needs a stored answer first.
    call.setArguments({
        QStringLiteral("Brisklet"),                             // app_name
        uint(0),                                                // replaces_id: always a new notification
        QString(),                                              // app_icon
        notification.title,                                     // summary
        bodyForServer(notification.body, *m_serverReadsMarkup), // body
        QStringList(),                                          // actions
        hints,                                                  // hints
        int(-1),                                                // expire_timeout: the server's default
    });
    m_connection.send(call);
}

QCoro::Task<bool> FreedesktopNotifier::requestAuthorization() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetServerInformation"));
    // A timeout or an absent service arrives as an error message, which yields false.
    const QDBusMessage reply = co_await m_connection.asyncCall(call, authorizationTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}
