#pragma once

#include <QByteArray>

namespace HTTPResponse {

// The whole answer: status line, JSON content type, length, "Connection: close", body.
QByteArray response(int status, const QByteArray &body);
// "OK", "Unauthorized", "Not Found", and "Error" for every other status.
QByteArray reasonPhrase(int status);

} // namespace HTTPResponse
