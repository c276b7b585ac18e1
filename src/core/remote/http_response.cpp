/*
 * Builds a complete HTTP/1.1 answer as one byte string, so the caller has a single block to write
 * and the declared length comes from the very body appended.
 */
#include "remote/http_response.h"

namespace HTTPResponse {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 404:
        return QByteArrayLiteral("Not Found");
    default:
        return QByteArrayLiteral("Error");
    }
}

QByteArray response(int status, const QByteArray &body) {
    QByteArray bytes;
    bytes.reserve(body.size() + 96);
    bytes += "HTTP/1.1 ";
    bytes += QByteArray::number(status);
    bytes += ' ';
    bytes += reasonPhrase(status);
    bytes += "\r\nContent-Type: application/json\r\nContent-Length: ";
    // Counts bytes, not characters, as Content-Length requires.
    bytes += QByteArray::number(body.size());
    bytes += "\r\nConnection: close\r\n\r\n";
    bytes += body;
    return bytes;
}

} // namespace HTTPResponse
