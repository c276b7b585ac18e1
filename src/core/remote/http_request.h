#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The head of one request as the phone sends it: the part before the blank line.
struct HTTPRequestHead {
    // First piece of the request line, letter case unchanged.
    QString method;
    // The target before its query, not percent-decoded.
    QString path;
    // Names trimmed and lower-cased, values trimmed; a later duplicate wins.
    QHash<QString, QString> headers;
    // Bytes of the head including the blank line: where the body starts.
    qsizetype headLength = 0;
    // From "content-length"; 0 when absent, not a decimal integer or negative.
    qint64 contentLength = 0;
    // "content-length" holds digits beyond what a 64-bit length holds.
    bool contentLengthOverflows = false;
    // Where the body ends cannot be told: two "content-length" lines that disagree, or a
    // "transfer-encoding" (chunked bodies are not read).
    bool bodyLengthAmbiguous = false;

    bool operator==(const HTTPRequestHead &) const = default;
};

// One complete request.
struct HTTPRequest {
    QString method;
    QString path;
    QHash<QString, QString> headers;
    QByteArray body;

    bool operator==(const HTTPRequest &) const = default;
};

namespace HTTPRequestParser {

enum class HeadState {
    // The blank line has not arrived yet.
    incomplete,
    complete,
    // The blank line is there but the head can never make a request (not UTF-8,
    // a request line of fewer than two pieces).
    unusable,
};

struct HeadResult {
    HeadState state = HeadState::incomplete;
    HTTPRequestHead head;
};

// Looks for the first "\r\n\r\n" in the buffer and reads the head before it.
HeadResult parseHead(const QByteArray &buffer);
// The request once the buffer holds the head and the whole declared body; bytes
// after the body are ignored.
std::optional<HTTPRequest> parseIfComplete(const QByteArray &buffer);
// The request from a head and the buffer it was read from; none while the body is short.
std::optional<HTTPRequest> requestWithBody(const HTTPRequestHead &head, const QByteArray &buffer);

} // namespace HTTPRequestParser
