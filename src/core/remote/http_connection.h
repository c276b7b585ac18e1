#pragma once

#include "remote/http_request.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <optional>

// One accepted connection: reads exactly one request, hands it on, writes the one
// answer and closes. The head is judged as soon as it is complete, so a refused
// request is answered without its body being read.
class HTTPConnection : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qsizetype maxHeadBytes = 16 * 1024;
        // Fits the largest Base64 images the phone sends.
        qint64 maxBodyBytes = 32 * 1024 * 1024;
        // The head must be complete this long after the connection was taken, and after it
        // the body may pause no longer than this; otherwise the connection is closed.
        qint64 idleTimeoutMs = 10'000;
        // After the answer: how long the rest of what the peer sends is read and dropped
        // before the connection is closed anyway.
        qint64 lingerTimeoutMs = 2'000;
    };

    // A status to answer at once instead of reading the body, or none to read on.
    using HeadCheck =
        std::function<std::optional<int>(const HTTPRequestHead &head, const QHostAddress &peer)>;
    using RequestHandler = std::function<void(const HTTPRequest &request)>;

    // Takes the socket as its child.
    HTTPConnection(QTcpSocket *socket, const Limits &limits, HeadCheck headCheck, RequestHandler onRequest,
                   QObject *parent = nullptr);
    ~HTTPConnection() override;

    void start();
    // Writes the one answer, then closes once it is out.
    void send(const QByteArray &bytes);
    // Ends the connection now, answered or not.
    void cancel();
    // Closes a connection past its idle or linger time; called by the owner's sweep.
    void expireIfOverdue(qint64 nowMs);

    bool isFinished() const { return m_state == State::finished; }

Q_SIGNALS:
    // Once, however the connection ended.
    void finished();

private:
    enum class State { reading, answering, closing, finished };

    void onReadyRead();
    void readRequest(const QByteArray &chunk);
    void refuse(int status);
    void onBytesWritten();
    void finish();

    QPointer<QTcpSocket> m_socket;
    Limits m_limits;
    HeadCheck m_headCheck;
    RequestHandler m_onRequest;
    QByteArray m_buffer;
    std::optional<HTTPRequestHead> m_head;
    State m_state = State::reading;
    bool m_started = false;
    bool m_writeShutDown = false;
    qint64 m_deadline = 0;
};
