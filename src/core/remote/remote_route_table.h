#pragma once

#include "remote/http_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <expected>
#include <memory>

class CodexBridging;
class CodexSessionReplyReader;
class RemoteCommandExecutor;
class ZornBridgeClient;
class ZornSessionReader;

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

// What the routes read and call. A missing part makes its routes fail (500).
struct RemoteRouteServices {
    QString pairingCode{};
    QUuid executorID{};
    std::shared_ptr<CodexBridging> bridge{};
    std::shared_ptr<RemoteCommandExecutor> executor{};
    std::shared_ptr<CodexSessionReplyReader> reader{};
    std::shared_ptr<ZornBridgeClient> zornBridge{};
    std::shared_ptr<ZornSessionReader> zornSessions{};
};

// The phone's API: turns one request into the complete bytes of one answer.
class RemoteRouteTable {
public:
    explicit RemoteRouteTable(RemoteRouteServices services);

    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> respond(HTTPRequest request);

    const RemoteRouteServices &services() const { return m_services; }

    static bool isPing(const QString &path);
    // The ping body: name, protocol version (twice) and the application's version.
    static QByteArray pingBody();

private:
    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> threads();
    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> send(QByteArray body);
    RemoteAnswer threadMessages(const QString &path) const;
    RemoteAnswer zornSubagents(const QString &path) const;
    RemoteAnswer zornSessions() const;
    RemoteAnswer zornMessages(const QString &path) const;
    QCoro::Task<RemoteAnswer> zornApprovals();
    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> zornSend(QByteArray body);
    QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> zornDecide(QByteArray body);

    RemoteRouteServices m_services;
};
