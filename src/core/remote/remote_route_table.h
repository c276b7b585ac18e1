#pragma once

#include "remote/http_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <expected>

// Why the route table could not answer; the server answers each of them 500 "{}".
enum class RemoteRouteFailure {
    undecodableBody,
    listingFailed,
    executorFailed,
    encodingFailed,
};

// The complete bytes of one answer (a record of its own: GCC 12 cannot await an
// expected that holds a bare QByteArray).
struct RemoteAnswer {
    QByteArray bytes;

    bool operator==(const RemoteAnswer &) const = default;
};

// The phone's API: turns one request into the complete bytes of one answer.
class RemoteRouteTable {
public:
    explicit RemoteRouteTable(QString pairingCode);

    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> respond(HTTPRequest request);

    static bool isPing(const QString &path);
    // The ping body: name, protocol version (twice) and the application's version.
    static QByteArray pingBody();

private:
    QString m_pairingCode;
};
