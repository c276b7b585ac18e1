#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// A stand-in for the Zorn host's bridge plug-in: plain HTTP on a loopback port,
// one request per connection, canned answers per route, every request recorded.
class FakeZornBridge : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit FakeZornBridge(QObject *parent = nullptr);

    QUrl baseURL() const;
    quint16 port() const { return m_server.serverPort(); }
    // The answer for a request target such as "/v1/pending"; unknown targets get 404.
    void answer(const QByteArray &target, const Answer &answer) { m_answers.insert(target, answer); }
    // The body of a file under tests/fixtures/zorn.
    static QByteArray fixture(const QString &name);

    const QList<Request> &requests() const { return m_requests; }
    int connections() const { return m_connections; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
    int m_connections = 0;
};
