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
        // The whole request, head and body, must have arrived this long after the connection
        // was taken, plus the time its declared body takes at the slowest rate allowed.
        // Arriving bytes never move the deadline, so trickling cannot hold a connection.
        qint64 requestTimeoutMs = 10'000;
        qint64 slowestBodyBytesPerSecond = 256 * 1024;
        // After the answer: how long the rest of what the peer sends is read and dropped
        // before the connection is closed anyway.
        qint64 lingerTimeoutMs = 2'000;
    };

    // What the owner makes of a complete head.
    struct HeadVerdict {
        enum class Action { readBody, answerWithoutBody, refuse };
        Action action = Action::readBody;
        // The status of a refusal.
        int status = 0;

        static HeadVerdict readBody() { return {}; }
        // Nothing in the body is used: the request is handed on at once with an empty body
        // and whatever of the body comes is dropped unread.
        static HeadVerdict answerWithoutBody() { return {Action::answerWithoutBody, 0}; }
        static HeadVerdict refuse(int status) { return {Action::refuse, status}; }
    };

    using HeadCheck = std::function<HeadVerdict(const HTTPRequestHead &head, const QHostAddress &peer)>;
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
    // Closes a connection past its request deadline or linger time; called by the owner's sweep.
    void expireIfOverdue(qint64 nowMs);

    bool isFinished() const { return m_state == State::finished; }

Q_SIGNALS:
    // Once, however the connection ended.
    void finished();

private:
    enum class State { reading, answering, closing, finished };

    void onReadyRead();
    void readRequest(const QByteArray &chunk);
    // Hands the complete request on; what the peer sends after it is dropped.
    void hand(const HTTPRequest &request);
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
    qint64 m_startedAt = 0;
    qint64 m_deadline = 0;
};
