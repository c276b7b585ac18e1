#pragma once

#include "platform/user_notifier.h"

#include <QDBusConnection>
#include <QList>

#include <optional>

// org.freedesktop.Notifications over the session bus. The body is escaped
// when the server reads it as markup, so a folder named "<b>" shows as written.
class FreedesktopNotifier : public UserNotifier {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    void post(const UserNotification &notification) override;
    QCoro::Task<bool> requestAuthorization() override;

    // The body as sent: markup characters escaped when the server takes markup.
    static QString bodyForServer(const QString &body, bool serverReadsMarkup);

private:
    void askCapabilities();
    void send(const UserNotification &notification);

    QDBusConnection m_connection;
    // Unknown until the server's capabilities have been read once.
    std::optional<bool> m_serverReadsMarkup;
    bool m_askingCapabilities = false;
    QList<UserNotification> m_waiting;
};
