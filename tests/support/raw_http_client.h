#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

// A plain loopback TCP client for the remote server's tests: writes raw bytes and
// collects everything until the server closes. Spins the event loop while it waits,
// so a server in the same thread keeps working.
class RawHttpClient {
public:
    // Binds to the given loopback source address first (127.0.0.2 is a second peer).
    explicit RawHttpClient(QHostAddress source = QHostAddress::LocalHost);

    bool connectTo(quint16 port, int timeoutMs = 10'000);
    void write(const QByteArray &bytes);
    // True once the server has closed its side (everything it sent is in received()).
    bool waitForClose(int timeoutMs = 20'000);
    // True once at least this many bytes arrived.
    bool waitForBytes(qsizetype count, int timeoutMs = 20'000);
    bool isClosed() const { return m_closed; }
    QByteArray received() const { return m_received; }
    QTcpSocket &socket() { return *m_socket; }

    // Connects, writes, waits for the close and returns what arrived.
    static QByteArray exchange(quint16 port, const QByteArray &request);

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
};
