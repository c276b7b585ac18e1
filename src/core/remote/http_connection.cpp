#include "remote/http_connection.h"

#include "remote/http_response.h"

#include <QDeadlineTimer>

#include <algorithm>

#include <sys/socket.h>

namespace {

constexpr qint64 readChunk = 65'536;

qint64 nowMs() {
    return QDeadlineTimer::current().deadline();
}

} // namespace

HTTPConnection::HTTPConnection(QTcpSocket *socket, const Limits &limits, HeadCheck headCheck,
                               RequestHandler onRequest, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_headCheck(std::move(headCheck))
    , m_onRequest(std::move(onRequest)) {
    socket->setParent(this);
    // Qt buffers no more than one read ahead of us; the rest waits in the kernel.
    socket->setReadBufferSize(readChunk);
}

HTTPConnection::~HTTPConnection() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HTTPConnection::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    m_startedAt = nowMs();
    m_deadline = m_startedAt + m_limits.requestTimeoutMs;
    connect(m_socket, &QTcpSocket::readyRead, this, &HTTPConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HTTPConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &HTTPConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A peer that closes after reading the answer is the normal end while closing.
        finish();
    });
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    if (m_socket->bytesAvailable() > 0) {
        onReadyRead();
    }
}

void HTTPConnection::onReadyRead() {
    while (m_socket && m_state != State::finished && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(readChunk);
        if (chunk.isEmpty()) {
            break;
        }
        if (m_state == State::reading) {
            readRequest(chunk);
        }
        // Anything after the request (a pipelined one, the rest of a refused body) is dropped.
    }
}

void HTTPConnection::readRequest(const QByteArray &chunk) {
    m_buffer += chunk;
    if (!m_head) {
        const HTTPRequestParser::HeadResult result = HTTPRequestParser::parseHead(m_buffer);
        switch (result.state) {
        case HTTPRequestParser::HeadState::incomplete:
            if (m_buffer.size() > m_limits.maxHeadBytes) {
                refuse(431);
            }
            return;
        case HTTPRequestParser::HeadState::unusable:
            // No later byte can turn this into a request: end it without an answer.
            finish();
            return;
        case HTTPRequestParser::HeadState::complete:
            break;
        }
        if (result.head.headLength > m_limits.maxHeadBytes) {
            refuse(431);
            return;
        }
        if (result.head.bodyLengthAmbiguous) {
            refuse(400);
            return;
        }
        if (result.head.contentLengthOverflows || result.head.contentLength > m_limits.maxBodyBytes) {
            refuse(413);
            return;
        }
        const HeadVerdict verdict =
            m_headCheck ? m_headCheck(result.head, m_socket->peerAddress()) : HeadVerdict::readBody();
        switch (verdict.action) {
        case HeadVerdict::Action::refuse:
            refuse(verdict.status);
            return;
        case HeadVerdict::Action::answerWithoutBody:
            hand(HTTPRequest{result.head.method, result.head.path, result.head.headers, {}});
            return;
        case HeadVerdict::Action::readBody:
            break;
        }
        m_head = result.head;
        // The body gets the time it takes at the slowest allowed rate, counted once from the
        // declared length; the deadline stays fixed from the connection's start.
        m_deadline = m_startedAt + m_limits.requestTimeoutMs +
                     m_head->contentLength * 1000 / std::max<qint64>(m_limits.slowestBodyBytesPerSecond, 1);
    }
    std::optional<HTTPRequest> request = HTTPRequestParser::requestWithBody(*m_head, m_buffer);
    if (!request) {
        return;
    }
    hand(*request);
}

void HTTPConnection::hand(const HTTPRequest &request) {
    m_state = State::answering;
    m_buffer = QByteArray();
    if (m_onRequest) {
        m_onRequest(request);
    }
}

void HTTPConnection::refuse(int status) {
    m_buffer = QByteArray();
    send(HTTPResponse::response(status, QByteArrayLiteral("{}")));
}

void HTTPConnection::send(const QByteArray &bytes) {
    if (!m_socket || m_state == State::closing || m_state == State::finished) {
        return;
    }
    m_state = State::closing;
    m_deadline = nowMs() + m_limits.lingerTimeoutMs;
    m_socket->write(bytes);
    m_socket->flush();
    onBytesWritten();
}

void HTTPConnection::onBytesWritten() {
    if (!m_socket || m_state != State::closing || m_writeShutDown || m_socket->bytesToWrite() > 0) {
        return;
    }
    // Half-close: the peer reads the whole answer and its end; what it still sends is
    // read and dropped, so closing never resets the connection under the answer.
    m_writeShutDown = true;
    ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
}

void HTTPConnection::cancel() {
    finish();
}

void HTTPConnection::expireIfOverdue(qint64 now) {
    if ((m_state == State::reading || m_state == State::closing) && now >= m_deadline) {
        finish();
    }
}

void HTTPConnection::finish() {
    if (m_state == State::finished) {
        return;
    }
    m_state = State::finished;
    m_buffer = QByteArray();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Q_EMIT finished();
}
