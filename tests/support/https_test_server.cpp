/*
 * Runs a TLS server with a certificate generated at construction, and answers from a table of
 * routes. The constructor makes the key and certificate, configures the server and starts
 * listening; each accepted socket goes to serve(), which waits for the end of the request head and
 * passes it to answer(). That records the request, writes the response and closes. A test should
 * check isListening() first, since any failed setup step leaves the server unusable.
 */
#include "support/https_test_server.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        // Any other status still needs some text here; clients go by the number.
        return "Status";
    }
}

} // namespace

HttpsTestServer::Response HttpsTestServer::reply(const QByteArray &body, int status) {
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

HttpsTestServer::HttpsTestServer()
    : m_server(std::make_unique<QSslServer>()) {
    const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The key is written without a passphrase because QSslKey is given none below. The address
    // goes into subjectAltName since clients compare the host in the URL with the certificate.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath});
    // Also false when openssl cannot be started. Returning early leaves the server not listening,
    // which isListening() reports.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        return;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return;
    }
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *next = m_server->nextPendingConnection()) {
            // QSslServer hands out QSslSocket objects through the QTcpSocket interface, so the
            // cast holds.
            serve(static_cast<QSslSocket *>(next));
        }
    });
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpsTestServer::~HttpsTestServer() = default;

bool HttpsTestServer::isListening() const {
    // The certificate stays null if it was not created or could not be parsed.
    return !m_certificate.isNull() && m_server->isListening();
}

quint16 HttpsTestServer::port() const {
    return m_server->serverPort();
}

QString HttpsTestServer::url(const QString &path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

QSslConfiguration HttpsTestServer::clientConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities rather than adding to them, so a publicly signed
    // certificate is refused.
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

void HttpsTestServer::route(const QByteArray &path, Response response) {
    m_routes.insert(path, std::move(response));
}

void HttpsTestServer::redirect(const QByteArray &path, const QString &location) {
    Response response;
    response.status = 302;
    response.headers.append({"Location", location.toUtf8()});
    route(path, response);
}

void HttpsTestServer::serve(QSslSocket *socket) {
    // Moves the socket from the QSslServer to this object, which deletes it if it has not been
    // disconnected by then.
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // More bytes, such as a request body, can arrive after the head; the property keeps them
        // from causing a second answer. The body is not recorded.
        if (end >= 0 && !socket->property("answered").toBool()) {
            socket->setProperty("answered", true);
            answer(socket, buffer->left(end));
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void HttpsTestServer::answer(QSslSocket *socket, const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[index].left(colon).trimmed().toLower(),
                                   lines[index].mid(colon + 1).trimmed());
        }
    }
    requests.append(request);

    Response response;
    // An unknown path keeps the default empty body and becomes a 404.
    if (const auto found = m_routes.find(request.path); found != m_routes.end()) {
        response = *found;
    } else {
        response.status = 404;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    // Without a length, the client can tell the end of the body only by the close.
    if (!response.noLength) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    // With a body of 100 bytes and cutAfter 10, the header announces 100 but only 10 follow, so
    // the client sees a broken download.
    out += response.cutAfter ? response.body.left(*response.cutAfter) : response.body;
    socket->write(out);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}
