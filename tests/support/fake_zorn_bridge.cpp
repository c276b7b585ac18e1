/*
 * Serves canned JSON answers over a loopback TCP server. Each new socket gets its own buffer,
 * which collects bytes until a whole request is there; the request is then recorded, its target
 * looked up, and the answer written before the connection closes. Tests register answers before
 * the client asks for them.
 */
#include "support/fake_zorn_bridge.h"

#include <QFile>
#include <QTcpSocket>

#include <memory>

FakeZornBridge::FakeZornBridge(QObject *parent)
    : QObject(parent) {
    // Port 0 lets the system pick a free one, which port() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("fake Zorn bridge cannot listen");
    }
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so take them until none is left.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            serve(socket);
        }
    });
}

QUrl FakeZornBridge::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QByteArray FakeZornBridge::fixture(const QString &name) {
    QFile file(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/zorn/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

void FakeZornBridge::serve(QTcpSocket *socket) {
    // The lambda shares ownership, so the bytes collected so far survive between readyRead
    // signals.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
                if (name == "content-length") {
                    length = lines[i].mid(colon + 1).trimmed().toLongLong();
                }
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd 100 and a length of 20, the request
        // is whole at 124 bytes; until then, wait for more.
        if (buffer->size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        m_requests.append(request);

        // The target must match exactly, including any query string.
        const Answer answer = m_answers.value(request.target, Answer{404, "{}", {}});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        for (const auto &[name, value] : answer.headers) {
            response += name + ": " + value + "\r\n";
        }
        response += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    });
}
