#include "remote/lan_remote_server.h"

#include "agents/zorn/zorn_session_reader.h"
#include "platform/app_paths.h"
#include "platform/bundle_info.h"
#include "remote/avahi_service_advertiser.h"
#include "remote/codex_session_reply_reader.h"
#include "remote/http_response.h"
#include "remote/pairing_authorization.h"
#include "remote/remote_command_executor.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <algorithm>

#include <sys/resource.h>

namespace {

constexpr int resumeAcceptingAfterMs = 250;
// Connections opened faster than the event loop takes them wait in the kernel's queue;
// past its end the kernel drops the attempt and the peer tries again only a second later.
// Qt's default of 50 is soon full while a few hundred peers hold connections; the kernel
// caps the size at net.core.somaxconn.
constexpr int listenBacklog = 1024;

// Each open connection holds a descriptor; the usual soft limit of 1,024 would let a few
// hundred idle peers stop the server from accepting. Qt polls, so more are fine.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::optional<QString> &clientVersionStorage() {
    static std::optional<QString> version;
    return version;
}

// Answers one request in a task of its own; the server and the connection may be gone by
// the time the route table has an answer, and then nothing is sent.
QCoro::Task<void> answerRequest(std::shared_ptr<RemoteRouteTable> routes, QPointer<HTTPConnection> connection,
                                HTTPRequest request) {
    const std::expected<RemoteAnswer, RemoteRouteFailure> result =
        co_await routes->respond(std::move(request));
    if (!connection) {
        co_return;
    }
    connection->send(result ? result->bytes : HTTPResponse::response(500, QByteArrayLiteral("{}")));
}

} // namespace

QString LANRemoteServer::appVersion() {
    const std::optional<QString> version = BundleInfo::value(QStringLiteral("CFBundleShortVersionString"));
    return version.value_or(QStringLiteral("0"));
}

std::optional<QString> LANRemoteServer::lastClientVersion() {
    return clientVersionStorage();
}

void LANRemoteServer::setLastClientVersion(const QString &version) {
    clientVersionStorage() = version;
}

std::expected<std::unique_ptr<LANRemoteServer>, RemoteLedgerError>
LANRemoteServer::create(const QUuid &executorID, const QString &pairingCode,
                        std::shared_ptr<CodexBridging> bridge, const QString &ledgerPath,
                        const std::optional<QString> &sessionsDirectory,
                        std::shared_ptr<ZornBridgeClient> zornBridge, Options options) {
    auto executor = RemoteCommandExecutor::create(executorID, ledgerPath, bridge);
    if (!executor) {
        return std::unexpected(executor.error());
    }
    RemoteRouteServices services{
        pairingCode,
        executorID,
        std::move(bridge),
        std::move(*executor),
        std::make_shared<CodexSessionReplyReader>(
            sessionsDirectory.value_or(CodexSessionReplyReader::defaultSessionsDirectory())),
        std::move(zornBridge),
        std::make_shared<ZornSessionReader>(ZornSessionReader::inHome(AppPaths::home())),
    };
    return std::make_unique<LANRemoteServer>(std::move(services), std::move(options));
}

LANRemoteServer::LANRemoteServer(RemoteRouteServices services, Options options, QObject *parent)
    : QObject(parent)
    , m_routes(std::make_shared<RemoteRouteTable>(std::move(services)))
    , m_options(std::move(options))
    , m_throttle(m_options.clock) {
    const qint64 shortest = std::min(m_options.limits.requestTimeoutMs, m_options.limits.lingerTimeoutMs);
    m_sweepTimer.setInterval(static_cast<int>(std::clamp<qint64>(shortest / 4, 10, 1000)));
    connect(&m_sweepTimer, &QTimer::timeout, this, &LANRemoteServer::sweep);
}

LANRemoteServer::~LANRemoteServer() {
    stop();
}

std::expected<void, QString> LANRemoteServer::start() {
    if (m_listener) {
        return {};
    }
    raiseDescriptorLimit();
    auto listener = std::make_unique<QTcpServer>();
    listener->setListenBacklogSize(listenBacklog);
    if (!listener->listen(QHostAddress::Any, 0)) {
        return std::unexpected(listener->errorString());
    }
    connect(listener.get(), &QTcpServer::newConnection, this, &LANRemoteServer::accept);
    connect(listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketResourceError) {
            // The listener failed: not running, and no retry.
            setRunning(false, std::nullopt);
            return;
        }
        // Out of descriptors: Qt pauses accepting for good. Take connections again shortly,
        // once idle ones have been closed, so a flood of open connections cannot end the service.
        QTimer::singleShot(resumeAcceptingAfterMs, this, [this] {
            if (m_listener) {
                m_listener->resumeAccepting();
            }
        });
    });
    const quint16 port = listener->serverPort();
    m_listener = std::move(listener);
    m_sweepTimer.start();
    setRunning(true, port);
    if (m_options.advertise) {
        m_advertiser =
            new AvahiServiceAdvertiser(m_options.advertiserBus.value_or(QDBusConnection::systemBus()),
                                       QStringLiteral("Brisklet"), QStringLiteral("_brisklet._tcp"), this);
        m_advertiser->advertise(port);
    }
    return {};
}

void LANRemoteServer::stop() {
    if (m_advertiser) {
        delete m_advertiser;
    }
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    const QHash<quint64, HTTPConnection *> connections = std::exchange(m_connections, {});
    for (HTTPConnection *connection : connections) {
        connection->disconnect(this);
        connection->cancel();
        connection->deleteLater();
    }
    m_sweepTimer.stop();
    setRunning(false, std::nullopt);
}

void LANRemoteServer::setRunning(bool running, std::optional<quint16> port) {
    m_port = port;
    if (m_isRunning != running) {
        m_isRunning = running;
        Q_EMIT runningChanged(running);
    }
}

void LANRemoteServer::accept() {
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        const quint64 key = ++m_nextKey;
        auto *connection = new HTTPConnection(
            socket, m_options.limits,
            [this](const HTTPRequestHead &head, const QHostAddress &peer) { return checkHead(head, peer); },
            [this, key](const HTTPRequest &request) { answer(key, request); }, this);
        m_connections.insert(key, connection);
        connect(connection, &HTTPConnection::finished, this, [this, key] {
            if (HTTPConnection *ended = m_connections.take(key)) {
                ended->deleteLater();
            }
        });
        connection->start();
    }
}

HTTPConnection::HeadVerdict LANRemoteServer::checkHead(const HTTPRequestHead &head,
                                                       const QHostAddress &peer) {
    using Verdict = HTTPConnection::HeadVerdict;
    // The ping needs no code and uses nothing of a body: answered from its head, so no
    // peer can make the server hold a body it announces.
    if (RemoteRouteTable::isPing(head.path)) {
        return Verdict::answerWithoutBody();
    }
    // A peer that failed too often waits without its code being looked at.
    if (m_throttle.isLockedOut(peer)) {
        return Verdict::refuse(401);
    }
    const auto authorization = head.headers.constFind(QStringLiteral("authorization"));
    const std::optional<QString> value =
        authorization == head.headers.cend() ? std::nullopt : std::optional<QString>(*authorization);
    if (!PairingAuthorization::isAuthorized(value, pairingCode())) {
        m_throttle.recordFailure(peer);
        return Verdict::refuse(401);
    }
    m_throttle.recordSuccess(peer);
    return Verdict::readBody();
}

void LANRemoteServer::answer(quint64 key, const HTTPRequest &request) {
    answerRequest(m_routes, QPointer<HTTPConnection>(m_connections.value(key)), request);
}

void LANRemoteServer::sweep() {
    const qint64 now = QDeadlineTimer::current().deadline();
    // Expiring emits finished(), which edits the table: walk a copy.
    const QList<HTTPConnection *> connections = m_connections.values();
    for (HTTPConnection *connection : connections) {
        connection->expireIfOverdue(now);
    }
}
