/*
 * Answers the phone's HTTP requests by testing method and path in a fixed order: ping first, then
 * the pairing check, then the single routes, and 404 for whatever is left. Handlers with nothing
 * to wait for return their answer directly; those that call a bridge or the executor are
 * coroutines. Such a handler copies the shared pointers it needs before it suspends and does not
 * go back to m_services afterwards. Some problems become an answer with a status of their own,
 * others a RemoteRouteFailure that respond hands to its caller.
 */
#include "remote/remote_route_table.h"

#include "agents/zorn/zorn_bridge_client.h"
#include "agents/zorn/zorn_session_reader.h"
#include "codex/codex_bridging.h"
#include "remote/codex_session_reply_reader.h"
#include "remote/http_response.h"
#include "remote/lan_remote_server.h"
#include "remote/pairing_authorization.h"
#include "remote/remote_command_executor.h"
#include "remote/remote_route_path.h"
#include "remote/wire/remote_command.h"
#include "remote/wire/remote_command_result.h"
#include "remote/wire/remote_thread_snapshot.h"
#include "remote/wire/zorn_remote_decision.h"
#include "remote/wire/zorn_remote_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Names ending in Path are compared whole, those ending in Prefix with startsWith. The closing
// slash of threadsPrefix keeps the list at "/v1/threads" apart from the routes below it.
const QString pingPath = QStringLiteral("/v1/ping");
const QString threadsPath = QStringLiteral("/v1/threads");
const QString threadsPrefix = QStringLiteral("/v1/threads/");
const QString sendPath = QStringLiteral("/v1/send");
const QString messagesSuffix = QStringLiteral("/messages");
const QString zornSubagentsPrefix = QStringLiteral("/v1/zorn/subagents/");
const QString zornSessionsPath = QStringLiteral("/v1/zorn/sessions");
const QString zornSessionsPrefix = QStringLiteral("/v1/zorn/sessions/");
const QString zornApprovalsPath = QStringLiteral("/v1/zorn/approvals");
const QString zornSendPath = QStringLiteral("/v1/zorn/send");
const QString zornDecidePath = QStringLiteral("/v1/zorn/decide");
// Compared case-sensitively, so a method written "get" matches none of the GET routes.
const QString get = QStringLiteral("GET");
const QString post = QStringLiteral("POST");

// Conversations the phone shows: the last turns of a task.
constexpr qsizetype threadMessageLimit = 80;
// Shared by the session list and the subagent list.
constexpr int zornSessionLimit = 30;
constexpr int zornMessageLimit = 100;

RemoteAnswer answer(int status, const QByteArray &body) {
    return RemoteAnswer{HTTPResponse::response(status, body)};
}

QByteArray compact(const QJsonArray &array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An empty list gives "[]", so a missing reader and a reader with nothing to show look alike to
// the phone.
QByteArray sessionsBody(const QList<ZornSessionSnapshot> &sessions) {
    QJsonArray array;
    for (const ZornSessionSnapshot &session : sessions) {
        array.append(session.toJson());
    }
    return compact(array);
}

QByteArray messagesBody(const QList<RemoteConversationMessage> &messages) {
    QJsonArray array;
    for (const RemoteConversationMessage &message : messages) {
        array.append(message.toJson());
    }
    return compact(array);
}

// Without a usable bridge the body is {"available":false,"pending":[]}; the flag tells that case
// from a bridge with nothing waiting.
QByteArray approvalsBody(bool available, const QList<ZornRemoteApproval> &pending) {
    QJsonArray array;
    for (const ZornRemoteApproval &approval : pending) {
        array.append(approval.toJson());
    }
    return compact(QJsonObject{{QStringLiteral("available"), available}, {QStringLiteral("pending"), array}});
}

// Looks the name up exactly as given. respond passes lower-case names, so a header is found only
// under a lower-case key. An absent header is none, while a present but empty one is an empty
// string.
std::optional<QString> header(const HTTPRequest &request, const QString &name) {
    const auto found = request.headers.constFind(name);
    return found == request.headers.cend() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace

RemoteRouteTable::RemoteRouteTable(RemoteRouteServices services)
    : m_services(std::move(services)) {}

// An exact match that ignores the method, so a POST to this path is answered as a ping too.
bool RemoteRouteTable::isPing(const QString &path) {
    return path == pingPath;
}

// The lambda runs on the first call only; later calls return copies of the stored bytes. The
// language guarantees a single initialisation even when callers arrive at the same time.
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
    // Stands before every route but ping, so a request that fails the check gets 401 even for an
    // unknown path.
    if (!PairingAuthorization::isAuthorized(header(request, QStringLiteral("authorization")),
                                            m_services.pairingCode)) {
        co_return answer(401, QByteArrayLiteral("{}"));
    }
    // Reached only after the pairing check, so a refused request does not change the recorded
    // version. Without the header the earlier value stays.
    if (const std::optional<QString> version = header(request, QStringLiteral("x-brisklet-version"))) {
        LANRemoteServer::setLastClientVersion(*version);
    }
    // A reference into request, which the coroutine frame owns because respond takes it by value.
    // Moving request.body out below leaves the path intact.
    const QString &path = request.path;
    if (request.method == get && path == threadsPath) {
        co_return co_await threads();
    }
    if (request.method == get && path.startsWith(zornSubagentsPrefix)) {
        co_return zornSubagents(path);
    }
    if (request.method == get && path == zornSessionsPath) {
        co_return zornSessions();
    }
    // Both ends are tested here because routeId cuts by length and would take an id out of a path
    // that does not match.
    if (request.method == get && path.startsWith(zornSessionsPrefix) && path.endsWith(messagesSuffix)) {
        co_return zornMessages(path);
    }
    if (request.method == get && path == zornApprovalsPath) {
        co_return co_await zornApprovals();
    }
    if (request.method == post && path == zornSendPath) {
        co_return co_await zornSend(std::move(request.body));
    }
    if (request.method == post && path == zornDecidePath) {
        co_return co_await zornDecide(std::move(request.body));
    }
    if (request.method == get && path.startsWith(threadsPrefix) && path.endsWith(messagesSuffix)) {
        co_return threadMessages(path);
    }
    if (request.method == post && path == sendPath) {
        co_return co_await send(std::move(request.body));
    }
    // Also reached by a known path with the wrong method, such as POST "/v1/threads".
    co_return answer(404, QByteArrayLiteral("{}"));
}

// Lists the tasks through the bridge and adds the reader's latest assistant text to each. Both
// parts are required: without either one the route fails instead of sending a list with gaps.
QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> RemoteRouteTable::threads() {
    if (!m_services.bridge || !m_services.reader) {
        co_return std::unexpected(RemoteRouteFailure::listingFailed);
    }
    // Copies: the route table may be asked again while the listing is awaited.
    const std::shared_ptr<CodexBridging> bridge = m_services.bridge;
    const std::shared_ptr<CodexSessionReplyReader> reader = m_services.reader;
    const QUuid executorID = m_services.executorID;
    const auto listed = co_await bridge->listThreads();
    if (!listed) {
        co_return std::unexpected(RemoteRouteFailure::listingFailed);
    }
    QJsonArray array;
    for (const WorkContextItem &item : *listed) {
        // The values follow the declaration order of RemoteThreadSnapshot; a swapped title and
        // reply would still compile. A task without assistant text gets an empty reply, and
        // recency becomes updatedAt.
        const RemoteThreadSnapshot snapshot{
            item.id,
            item.title,
            item.projectDirectory,
            reader->latestAssistantText(item.id).value_or(QString()),
            item.recency,
            executorID,
        };
        array.append(snapshot.toJson());
    }
    co_return answer(200, compact(array));
}

// "/v1/threads/abc/messages" asks for "abc". An empty or undecodable id is answered 400, a missing
// reader 200 with an empty list.
RemoteAnswer RemoteRouteTable::threadMessages(const QString &path) const {
    const std::optional<QString> id = RemoteRoutePath::routeId(path, threadsPrefix, messagesSuffix);
    if (!id) {
        return answer(400, QByteArrayLiteral("[]"));
    }
    return answer(200, messagesBody(m_services.reader ? m_services.reader->messages(*id, threadMessageLimit)
                                                      : QList<RemoteConversationMessage>()));
}

// No suffix is passed, so everything after the prefix is the id: "/v1/zorn/subagents/a/b" asks for
// "a/b".
RemoteAnswer RemoteRouteTable::zornSubagents(const QString &path) const {
    const std::optional<QString> id = RemoteRoutePath::routeId(path, zornSubagentsPrefix);
    if (!id) {
        return answer(400, QByteArrayLiteral("[]"));
    }
    return answer(200, sessionsBody(m_services.zornSessions
                                        ? m_services.zornSessions->subagents(*id, zornSessionLimit)
                                        : QList<ZornSessionSnapshot>()));
}

RemoteAnswer RemoteRouteTable::zornSessions() const {
    return answer(200,
                  sessionsBody(m_services.zornSessions ? m_services.zornSessions->sessions(zornSessionLimit)
                                                       : QList<ZornSessionSnapshot>()));
}

// Works like threadMessages, but reads from the Zorn session reader and with its own limit.
RemoteAnswer RemoteRouteTable::zornMessages(const QString &path) const {
    const std::optional<QString> id = RemoteRoutePath::routeId(path, zornSessionsPrefix, messagesSuffix);
    if (!id) {
        return answer(400, QByteArrayLiteral("[]"));
    }
    return answer(200, messagesBody(m_services.zornSessions
                                        ? m_services.zornSessions->messages(*id, zornMessageLimit)
                                        : QList<RemoteConversationMessage>()));
}

// Returns a plain answer because each outcome here is a 200; respond wraps it into the expected.
QCoro::Task<RemoteAnswer> RemoteRouteTable::zornApprovals() {
    // The same test as the client's own: a state file with a usable token.
    const std::shared_ptr<ZornBridgeClient> bridge = m_services.zornBridge;
    if (!bridge || !bridge->isConfigured()) {
        co_return answer(200, approvalsBody(false, {}));
    }
    // A failed fetch still reports available as true, with an empty list: the flag speaks for the
    // configuration, not for this call.
    const auto pending = co_await bridge->pending();
    co_return answer(200, approvalsBody(true, pending ? *pending : QList<ZornRemoteApproval>()));
}

// An undecodable body is a failure for the caller, while a missing bridge and an unsuccessful send
// both give 409.
QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> RemoteRouteTable::zornSend(QByteArray body) {
    const std::optional<ZornRemoteMessage> message = ZornRemoteMessage::decode(body);
    if (!message) {
        co_return std::unexpected(RemoteRouteFailure::undecodableBody);
    }
    // The local copy keeps the client alive until the awaited send has finished, whatever happens
    // to the table meanwhile.
    const std::shared_ptr<ZornBridgeClient> bridge = m_services.zornBridge;
    if (!bridge) {
        co_return answer(409, QByteArrayLiteral("{}"));
    }
    const auto sent =
        co_await bridge->send(message->sessionId, message->text, message->images.value_or(QStringList()));
    co_return answer(sent ? 200 : 409, QByteArrayLiteral("{}"));
}

// Malformed JSON yields a null document, for which isObject is false, so it ends in the same
// failure as an object that is no decision.
QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> RemoteRouteTable::zornDecide(QByteArray body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const std::optional<ZornRemoteDecision> decision =
        document.isObject() ? ZornRemoteDecision::fromJson(document.object()) : std::nullopt;
    if (!decision) {
        co_return std::unexpected(RemoteRouteFailure::undecodableBody);
    }
    const std::shared_ptr<ZornBridgeClient> bridge = m_services.zornBridge;
    if (!bridge) {
        co_return answer(409, QByteArrayLiteral("{}"));
    }
    const auto decided = co_await bridge->decide(decision->id, decision->decision);
    co_return answer(decided ? 200 : 409, QByteArrayLiteral("{}"));
}

// The body is decoded before the parts are checked, so a bad body is reported as undecodableBody
// even when the executor is missing.
QCoro::Task<std::expected<RemoteAnswer, RemoteRouteFailure>> RemoteRouteTable::send(QByteArray body) {
    const std::optional<RemoteCommand> command = RemoteCommand::decode(body);
    if (!command) {
        co_return std::unexpected(RemoteRouteFailure::undecodableBody);
    }
    if (!m_services.executor || !m_services.reader) {
        co_return std::unexpected(RemoteRouteFailure::executorFailed);
    }
    const std::shared_ptr<RemoteCommandExecutor> executor = m_services.executor;
    const std::shared_ptr<CodexSessionReplyReader> reader = m_services.reader;
    const auto state = co_await executor->execute(*command);
    if (!state) {
        co_return std::unexpected(RemoteRouteFailure::executorFailed);
    }
    // Built after execute has finished, so the reply is the text found at that point, looked up
    // with the command's createdAt. updatedAt is the time of this answer. A state of failed or
    // uncertain still goes out as 200; only the lack of a state is a failure.
    const RemoteCommandResult result{
        command->id,
        *state,
        reader->latestAssistantText(command->threadID, command->createdAt),
        QDateTime::currentDateTimeUtc(),
    };
    co_return answer(200, result.encoded());
}
