/*
 * Speaks HTTP with the bridge and turns its answers into values or a `ZornBridgeError`. The three
 * operations `pending`, `send` and `decide` build a route and a body and pass them to `request`,
 * which checks the address, reads the token from disk, sends, and sorts the outcome into errors or
 * a body. The token check is static, so it can also be run without a client, on another thread.
 * The only lasting state is the configuration and, when none was supplied, the network manager.
 */
#include "agents/zorn/zorn_bridge_client.h"

#include "codex/json_writer.h"
#include "platform/json_decode.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "remote/wire/zorn_remote_decision.h"
#include "remote/wire/zorn_remote_message.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

constexpr int minimumTokenLength = 24;
constexpr int requestTimeoutMs = 8'000;
// The plug-in writes a token and a port; anything this large is not its file.
constexpr qint64 stateFileByteLimit = 1024 * 1024;

// The awaiting coroutine can be resumed from inside the reply's own finished signal, where
// deleting the reply directly is not allowed; `deleteLater` waits for the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Routes must start with a slash, so one trailing slash of the base is dropped first: "/api/" with
// "/v1/pending" gives "/api/v1/pending", not "/api//v1/pending".
QUrl routeURL(const QUrl &base, const QString &route) {
    QUrl url = base;
    QString path = base.path();
    if (path.endsWith(u'/')) {
        path.chop(1);
    }
    url.setPath(path + route);
    return url;
}

} // namespace

ZornBridgeClient::ZornBridgeClient(const Configuration &configuration)
    : m_configuration(configuration) {
    // After this block `session` is not null, which `request` relies on. A supplied manager stays
    // the caller's and must outlive the client, since only a raw pointer to it is held.
    if (!m_configuration.session) {
        m_ownSession = std::make_unique<QNetworkAccessManager>();
        m_configuration.session = m_ownSession.get();
    }
    // Set on the manager itself, so with a shared one it also affects the requests its other users
    // send.
    m_configuration.session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

ZornBridgeClient::~ZornBridgeClient() = default;

QString ZornBridgeClient::defaultStateURL() {
    return QDir(QDir::homePath()).filePath(QStringLiteral(".brisklet/zorn-bridge.json"));
}

QUrl ZornBridgeClient::defaultBaseURL() {
    return QUrl(QStringLiteral("http://127.0.0.1:47823"));
}

ZornBridgeClient::Configuration ZornBridgeClient::defaultConfiguration() {
    return Configuration{defaultStateURL(), defaultBaseURL(), nullptr};
}

std::optional<QString> ZornBridgeClient::usableToken(const QString &stateFilePath) {
    const auto bytes = RegularFile::readAll(stateFilePath, stateFileByteLimit);
    if (!bytes) {
        return std::nullopt;
    }
    // Malformed text yields a null document, so the object test below also covers parse failures.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto token = JsonDecode::member(object, QStringLiteral("token"));
    const auto port = JsonDecode::member(object, QStringLiteral("port"));
    // A missing port is accepted, but one that is not an integer rejects the whole file. Its value
    // is not used here: the address comes from the configured base URL.
    if (!token || !token->isString() || (port && !JsonDecode::integerValue(*port))) {
        return std::nullopt;
    }
    const QString text = token->toString();
    // CR, LF or any other control character would break or forge header lines.
    const bool hasControl =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (hasControl || Text::characterCount(text) < minimumTokenLength) {
        return std::nullopt;
    }
    return text;
}

bool ZornBridgeClient::isLoopbackAddress(const QUrl &url) {
    QHostAddress host;
    return url.isValid() && url.scheme() == QStringLiteral("http") && url.userInfo().isEmpty() &&
           host.setAddress(url.host()) && host.isLoopback();
}

bool ZornBridgeClient::isConfigured() const {
    return usableToken(m_configuration.stateURL).has_value();
}

// Parameters are taken by value because the coroutine outlives the caller's temporaries once it
// suspends. A wrong address and an unusable token both end as `notInstalled` before anything is
// sent.
QCoro::Task<std::expected<ZornBridgeClient::Answer, ZornBridgeError>>
ZornBridgeClient::request(QString path, QByteArray method, std::optional<QByteArray> body) {
    // The bridge is on this machine: the token never goes to another host.
    if (!isLoopbackAddress(m_configuration.baseURL)) {
        co_return std::unexpected(ZornBridgeError::notInstalled());
    }
    const auto token = usableToken(m_configuration.stateURL);
    if (!token) {
        co_return std::unexpected(ZornBridgeError::notInstalled());
    }
    QNetworkRequest request(routeURL(m_configuration.baseURL, path));
    // Limits silence rather than total time: Qt aborts the transfer when no bytes move for 8000
    // ms, and the abort then shows up in the error checks below.
    request.setTransferTimeout(requestTimeoutMs);
    // A redirect could carry the bearer token elsewhere; it is answered as its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
    }
    // Owned here so that each early return below also releases the reply.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_configuration.session->sendCustomRequest(request, method, body.value_or(QByteArray())));
    co_await reply.get();

    // The status is looked at before `error()` because Qt reports an error for 4xx and 5xx answers
    // too; in the other order a 401 or 404 would come out as a transport failure. No status means
    // no HTTP answer arrived, as with a refused connection.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError) {
            co_return std::unexpected(ZornBridgeError::transport(reply->error(), reply->errorString()));
        }
        co_return std::unexpected(ZornBridgeError::invalidResponse());
    }
    const int code = status.toInt();
    if (code == 401) {
        co_return std::unexpected(ZornBridgeError::unauthorized());
    }
    if (code == 404) {
        co_return std::unexpected(ZornBridgeError::requestExpired());
    }
    // Redirects end here as well, since they are not followed: a 302 becomes `httpStatus(302)`.
    if (code < 200 || code > 299) {
        co_return std::unexpected(ZornBridgeError::httpStatus(code));
    }
    // A body cut off by a dropped connection is a transport failure, not an answer.
    if (reply->error() != QNetworkReply::NoError) {
        co_return std::unexpected(ZornBridgeError::transport(reply->error(), reply->errorString()));
    }
    co_return Answer{reply->readAll()};
}

QCoro::Task<std::expected<QList<ZornRemoteApproval>, ZornBridgeError>> ZornBridgeClient::pending() {
    const auto body = co_await request(QStringLiteral("/v1/pending"), "GET", std::nullopt);
    if (!body) {
        co_return std::unexpected(body.error());
    }
    const QJsonDocument document = QJsonDocument::fromJson(body->body);
    // For a body that is not a JSON object, `object()` is empty and `list` undefined, so reading
    // it ahead of the check does no harm.
    const QJsonValue list = document.object().value(QStringLiteral("pending"));
    if (!document.isObject() || !list.isArray()) {
        co_return std::unexpected(ZornBridgeError::undecodable());
    }
    QList<ZornRemoteApproval> approvals;
    for (const QJsonValue &element : list.toArray()) {
        auto approval = ZornRemoteApproval::fromJson(element);
        // One unreadable element fails the whole call, so a caller does not mistake a partial list
        // for a full one. An empty array is a success with no approvals.
        if (!approval) {
            co_return std::unexpected(ZornBridgeError::undecodable());
        }
        approvals.append(std::move(*approval));
    }
    co_return approvals;
}

QCoro::Task<std::expected<void, ZornBridgeError>> ZornBridgeClient::send(QString sessionID, QString text,
                                                                         QStringList images) {
    const ZornRemoteMessage message{sessionID, text,
                                    images.isEmpty() ? std::nullopt : std::optional<QStringList>(images)};
    // Any 2xx status counts as delivered; the answer's body is not examined.
    const auto body = co_await request(QStringLiteral("/v1/message"), "POST", message.encoded());
    if (!body) {
        co_return std::unexpected(body.error());
    }
    co_return {};
}

QCoro::Task<std::expected<void, ZornBridgeError>> ZornBridgeClient::decide(QString id, QString decision) {
    // The match is exact and case-sensitive, so "Rejected" is refused without reading the state
    // file or sending a request.
    if (decision != QStringLiteral("allowed-once") && decision != QStringLiteral("rejected")) {
        co_return std::unexpected(ZornBridgeError::invalidDecision());
    }
    const auto encoded = JsonWriter::compact(ZornRemoteDecision{id, decision}.toJson());
    const auto body = co_await request(QStringLiteral("/v1/decide"), "POST", encoded.value_or(QByteArray()));
    // A 404 on this route reaches the caller as `requestExpired`, through the mapping in
    // `request`.
    if (!body) {
        co_return std::unexpected(body.error());
    }
    co_return {};
}
