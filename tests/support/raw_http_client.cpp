/*
 * Sends raw bytes to a loopback port and gathers whatever comes back until the connection ends.
 * Socket signals fill m_received and set m_closed, and the wait functions watch these two. Connect
 * first, then write, then wait; exchange() does all of this for one request.
 */
#include "support/raw_http_client.h"

#include "support/run_task.h"

RawHttpClient::RawHttpClient(QHostAddress source)
    : m_socket(std::make_unique<QTcpSocket>()) {
    // Binding is needed only to come from an address other than the default 127.0.0.1.
    if (source != QHostAddress(QHostAddress::LocalHost)) {
        m_socket->bind(source);
    }
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(),
                     [this] { m_received += m_socket->readAll(); });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] {
        m_received += m_socket->readAll();
        m_closed = true;
    });
    // A refused connection raises an error without ever being disconnected, so this too must end
    // the waits.
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, m_socket.get(),
                     [this](QAbstractSocket::SocketError) {
                         m_received += m_socket->readAll();
                         m_closed = true;
                     });
}

bool RawHttpClient::connectTo(quint16 port, int timeoutMs) {
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    // Also stops on m_closed, so a refused connection fails at once instead of using up the
    // timeout.
    return waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_closed; },
                     timeoutMs) &&
           !m_closed;
}

void RawHttpClient::write(const QByteArray &bytes) {
    m_socket->write(bytes);
    m_socket->flush();
}

bool RawHttpClient::waitForClose(int timeoutMs) {
    return waitUntil([this] { return m_closed; }, timeoutMs);
}

bool RawHttpClient::waitForBytes(qsizetype count, int timeoutMs) {
    // The second check tells enough bytes from an early close: 5 received of 10 wanted gives
    // false.
    return waitUntil([this, count] { return m_received.size() >= count || m_closed; }, timeoutMs) &&
           m_received.size() >= count;
}

QByteArray RawHttpClient::exchange(quint16 port, const QByteArray &request) {
    RawHttpClient client;
    if (!client.connectTo(port)) {
        return QByteArrayLiteral("<no connection>");
    }
    client.write(request);
    if (!client.waitForClose()) {
        // The marker keeps a timeout distinct from a full answer while still showing what arrived.
        return QByteArrayLiteral("<not closed>") + client.received();
    }
    return client.received();
}
