#include "platform/single_instance.h"

#include "platform/app_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace {

// A launch line is small; anything longer is not one of ours.
constexpr qint64 maximumMessageSize = 64 * 1024;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    // The runtime folder is private to the user; the uid keeps the /tmp fallback apart between users.
    return AppPaths::runtime() + QStringLiteral("/pebblewright-%1.socket").arg(::getuid());
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int timeoutMs) {
    if (handOver(arguments, timeoutMs)) {
        return Role::handedOver;
    }
    if (listen()) {
        return Role::primary;
    }
    // Another instance may have started listening between our two attempts.
    if (handOver(arguments, timeoutMs)) {
        return Role::handedOver;
    }
    // Nobody answers on the path: a socket left by a crashed instance.
    QLocalServer::removeServer(m_socketPath);
    listen();
    return Role::primary;
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    socket.waitForBytesWritten(timeoutMs);
    // A running instance that is busy (its event loop blocked for a moment) answers late; the
    // message waits in the socket for it. Taking over its socket would make two instances, so
    // a connection that was accepted counts as handed over even without the answer.
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs)) {
        answer += socket.readAll();
    }
    return socket.bytesToWrite() == 0;
}

bool SingleInstance::listen() {
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maximumMessageSize) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray line = socket->readLine(maximumMessageSize);
            const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
            if (!document.isArray()) {
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue &value : document.array()) {
                arguments.append(value.toString());
            }
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT argumentsReceived(arguments);
        });
    }
}
