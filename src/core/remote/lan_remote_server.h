#pragma once

#include "remote/avahi_service_advertiser.h"
#include "remote/http_connection.h"
#include "remote/pairing_attempt_throttle.h"
#include "remote/remote_ledger_error.h"
#include "remote/remote_route_table.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

// What tests and the bench change; the application uses the defaults.
struct LANRemoteServerOptions {
    HTTPConnection::Limits limits;
    // None: the system bus, where the Avahi daemon lives.
    std::optional<QDBusConnection> advertiserBus;
    bool advertise = true;
    PairingAttemptThrottle::Clock clock;
};

// The plain-HTTP server the paired phone talks to on the local network: any free
// port on every interface, advertised as "Brisklet" of type "_brisklet._tcp", one
// request per connection, every answer closing its connection.
class LANRemoteServer : public QObject {
    Q_OBJECT

public:
    using Options = LANRemoteServerOptions;

    static constexpr int protocolVersion = 1;
    // "CFBundleShortVersionString", else "0".
    static QString appVersion();
    // The last "x-brisklet-version" an authorised request carried; kept for the whole run.
    static std::optional<QString> lastClientVersion();
    static void setLastClientVersion(const QString &version);

    // Builds the executor (loading its ledger, the only step that can fail), the reply
    // reader (none: Codex's own sessions folder) and the reader of the Zorn host's sessions in the
    // home folder; opens no socket.
    static std::expected<std::unique_ptr<LANRemoteServer>, RemoteLedgerError>
    create(const QUuid &executorID, const QString &pairingCode, std::shared_ptr<CodexBridging> bridge,
           const QString &ledgerPath, const std::optional<QString> &sessionsDirectory,
           std::shared_ptr<ZornBridgeClient> zornBridge, Options options = {});

    explicit LANRemoteServer(RemoteRouteServices services, Options options = {}, QObject *parent = nullptr);
    ~LANRemoteServer() override;

    // Listens and advertises; does nothing while a listener is held.
    std::expected<void, QString> start();
    // Ends the listener and every open connection; answers under way finish without being sent.
    void stop();

    bool isRunning() const { return m_isRunning; }
    std::optional<quint16> port() const { return m_port; }
    QString pairingCode() const { return m_routes->services().pairingCode; }
    QUuid executorID() const { return m_routes->services().executorID; }
    // Connections accepted and not yet ended.
    qsizetype connectionCount() const { return m_connections.size(); }
    const PairingAttemptThrottle &throttle() const { return m_throttle; }
    AvahiServiceAdvertiser *advertiser() const { return m_advertiser; }

Q_SIGNALS:
    void runningChanged(bool running);

private:
    void accept();
    HTTPConnection::HeadVerdict checkHead(const HTTPRequestHead &head, const QHostAddress &peer);
    void answer(quint64 key, const HTTPRequest &request);
    void sweep();
    void setRunning(bool running, std::optional<quint16> port);

    // Shared with the answers under way, which may outlive the server.
    std::shared_ptr<RemoteRouteTable> m_routes;
    Options m_options;
    PairingAttemptThrottle m_throttle;
    std::unique_ptr<QTcpServer> m_listener;
    QPointer<AvahiServiceAdvertiser> m_advertiser;
    // Keyed by a number drawn at acceptance.
    QHash<quint64, HTTPConnection *> m_connections;
    quint64 m_nextKey = 0;
    QTimer m_sweepTimer;
    bool m_isRunning = false;
    std::optional<quint16> m_port;
};
