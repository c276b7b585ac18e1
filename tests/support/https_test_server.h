#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;

// An https server on 127.0.0.1 with a certificate made for this run (openssl, EC key,
// self-signed for the address). Clients trust it through clientConfiguration().
// Answers each request from the route table by its path; unknown paths get 404.
class HttpsTestServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Sends only this many body bytes after announcing the whole length, then closes.
        std::optional<qsizetype> cutAfter;
        // Omits Content-Length (the body ends when the connection closes).
        bool noLength = false;
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
    };

    // A complete answer with this status and body.
    static Response reply(const QByteArray &body, int status = 200);

    HttpsTestServer();
    ~HttpsTestServer() override;

    bool isListening() const;
    quint16 port() const;
    // "https://127.0.0.1:<port><path>"
    QString url(const QString &path) const;
    // TLS settings that trust only this server's certificate.
    QSslConfiguration clientConfiguration() const;

    void route(const QByteArray &path, Response response);
    // A 302 to `location`.
    void redirect(const QByteArray &path, const QString &location);

    QList<Request> requests;

private:
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const QByteArray &head);

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<QSslServer> m_server;
    QMap<QByteArray, Response> m_routes;
};
