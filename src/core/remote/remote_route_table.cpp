#include "remote/remote_route_table.h"

#include "remote/http_response.h"
#include "remote/lan_remote_server.h"
#include "remote/pairing_authorization.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString pingPath = QStringLiteral("/v1/ping");

RemoteAnswer answer(int status, const QByteArray &body) {
    return RemoteAnswer{HTTPResponse::response(status, body)};
}

} // namespace

RemoteRouteTable::RemoteRouteTable(QString pairingCode)
    : m_pairingCode(std::move(pairingCode)) {}

bool RemoteRouteTable::isPing(const QString &path) {
    return path == pingPath;
}

QByteArray RemoteRouteTable::pingBody() {
    // Nothing in it changes during a run.
    static const QByteArray body = [] {
        const QString version = QString::number(LANRemoteServer::protocolVersion);
        const QJsonObject object{
            {QStringLiteral("name"), QStringLiteral("Brisklet")},
            {QStringLiteral("version"), version},
            {QStringLiteral("protocol"), version},
            {QStringLiteral("appVersion"), LANRemoteServer::appVersion()},
        };
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }();
    return body;
}

QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> RemoteRouteTable::respond(HTTPRequest request) {
    if (isPing(request.path)) {
        co_return answer(200, pingBody());
    }
    const auto authorization = request.headers.constFind(QStringLiteral("authorization"));
    const std::optional<QString> value =
        authorization == request.headers.cend() ? std::nullopt : std::optional<QString>(*authorization);
    if (!PairingAuthorization::isAuthorized(value, m_pairingCode)) {
        co_return answer(401, QByteArrayLiteral("{}"));
    }
    const auto version = request.headers.constFind(QStringLiteral("x-brisklet-version"));
    if (version != request.headers.cend()) {
        LANRemoteServer::setLastClientVersion(*version);
    }
    co_return answer(404, QByteArrayLiteral("{}"));
}
