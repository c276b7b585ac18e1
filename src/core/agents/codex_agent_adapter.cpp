/*
 * Lists, reads and feeds Codex tasks. A listing or a read builds its parameters, hands them to
 * call, which starts one app-server child, writes three JSON lines to it and polls its output for
 * the reply with the matching id; a static function then turns that reply into sessions or
 * messages. Sending takes another path, through a bridge object and its queue. The exchanges share
 * no connection: each has its own child, pipes and reader, and the child is stopped before call
 * returns. The locator stored on a session is the thread id that later reads and sends need.
 */
#include "agents/codex_agent_adapter.h"

#include "agents/agent_work.h"
#include "agents/direct_run.h"
#include "platform/unique_descriptor.h"
#include "codex/codex_bridge.h"
#include "codex/json_writer.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "process/child_process.h"
#include "process/output_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

const QString agentIdentifier = QStringLiteral("codex");
const QString untitled = QStringLiteral("未命名会话");
const QString cannotStart = QStringLiteral("无法启动 codex app-server");
constexpr auto pollStep = std::chrono::milliseconds(50);
// A bound on what one exchange keeps; a thread read of a long task is large but not this large.
constexpr qsizetype replyCap = qsizetype(512) * 1024 * 1024;

// A child that has gone away must fail the write, not end the application.
void ignoreBrokenPipes() {
    // The signal disposition belongs to the whole process, so it is set once, on the first
    // exchange. With SIGPIPE ignored, write returns EPIPE instead, which writeAll passes on as an
    // ordinary error.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Returns 0 once every byte is written, else the errno of the write that failed. A pipe may take
// only part of a buffer, so the offset moves by what was accepted and the rest is tried again; a
// write interrupted by a signal is repeated.
int writeAll(int descriptor, const QByteArray &bytes) {
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written =
            write(descriptor, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        offset += written;
    }
    return 0;
}

// Output lines without a numeric id, such as notifications, must not pass for the reply. A string
// "2" is refused, while 2 and 2.0 both match the id 2, since JSON does not tell whole numbers from
// other numbers.
bool carriesID(const QJsonObject &object, int id) {
    const QJsonValue value = object.value(QStringLiteral("id"));
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return std::floor(number) == number && number == static_cast<double>(id);
}

// Looks at the complete lines from `offset` on, and at the unterminated tail. Moves
// `offset` past the complete lines, which never need looking at again.
std::optional<QJsonObject> findReply(const QByteArray &output, qsizetype &offset, int id) {
    while (offset < output.size()) {
        const qsizetype end = output.indexOf('\n', offset);
        const qsizetype stop = end < 0 ? output.size() : end;
        if (stop > offset) {
            // Lines that are not JSON, or that carry another id, are passed over without an error.
            // The tail is tried as well because a reply may be complete before its newline
            // arrives; a half-written object does not parse, so it cannot match too early.
            const QJsonDocument document = QJsonDocument::fromJson(output.mid(offset, stop - offset));
            if (document.isObject() && carriesID(document.object(), id)) {
                return document.object();
            }
        }
        if (end < 0) {
            break; // incomplete: looked at again once more arrives
        }
        // The caller keeps this offset between polls, so it relies on every snapshot starting at
        // the same byte of output and only growing.
        offset = end + 1;
    }
    return std::nullopt;
}

// A missing member, a null and a value of another type all come back as none, so callers need only
// one fallback for the three cases.
std::optional<QString> textMember(const QJsonObject &object, const QString &name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An array whose every element is an object; none otherwise.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue &value) {
    // A missing member is an undefined value and ends here too. An empty array passes, so "no
    // threads" stays distinct from a malformed reply.
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            return std::nullopt;
        }
    }
    return array;
}

QDateTime secondsSince1970(double seconds) {
    // Keeps the product within what llround can return as a 64-bit integer: 9.0e12 seconds become
    // 9.0e15 milliseconds, far below the limit of about 9.2e18. Fractions survive to the
    // millisecond, so 1.5 gives 1500.
    const double limit = 9.0e12;
    return QDateTime::fromMSecsSinceEpoch(std::llround(std::clamp(seconds, -limit, limit) * 1000.0), Qt::UTC);
}

} // namespace

CodexAgentAdapter::CodexAgentAdapter(std::optional<QString> executable, double timeout,
                                     BridgeFactory bridgeFactory)
    : m_executable(std::move(executable))
    , m_timeout(timeout)
    , m_bridgeFactory(std::move(bridgeFactory)) {}

QString CodexAgentAdapter::agentID() const {
    return agentIdentifier;
}

std::optional<QByteArray> CodexAgentAdapter::requestLines(const QString &method, int id,
                                                          const QJsonObject &params) {
    // The handshake always takes id 1. The request must use another number, or call would accept
    // the answer to initialize as its reply; the callers here use 2 and 3.
    const QJsonObject initialize{
        {QStringLiteral("method"), QStringLiteral("initialize")},
        {QStringLiteral("id"), 1},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("clientInfo"),
                      QJsonObject{
                          {QStringLiteral("name"), QStringLiteral("brisklet_agent_browser")},
                          {QStringLiteral("title"), QStringLiteral("Brisklet")},
                          {QStringLiteral("version"), QStringLiteral("0.1.0")},
                      }}}},
    };
    // Has no id because it is a notification: no answer to it is expected, and it only has to
    // stand between the other two lines.
    const QJsonObject initialized{{QStringLiteral("method"), QStringLiteral("initialized")}};
    const QJsonObject request{
        {QStringLiteral("method"), method},
        {QStringLiteral("id"), id},
        {QStringLiteral("params"), params},
    };
    QByteArray lines;
    // The order is the protocol's: initialize, then initialized, then the request. One line that
    // cannot be serialized gives up the whole batch, so a partial handshake is never sent.
    for (const QJsonObject &line : {initialize, initialized, request}) {
        const auto bytes = JsonWriter::compact(line);
        if (!bytes) {
            return std::nullopt;
        }
        lines.append(*bytes).append('\n');
    }
    return lines;
}

QJsonObject CodexAgentAdapter::threadListParams(int limit) {
    // Asks for a single page from the start, latest activity first. The limit is applied by the
    // server alone: sessionsOfReply neither trims nor sorts what comes back.
    return {
        {QStringLiteral("cursor"), QJsonValue::Null},
        {QStringLiteral("limit"), limit},
        {QStringLiteral("sortKey"), QStringLiteral("recency_at")},
        {QStringLiteral("sortDirection"), QStringLiteral("desc")},
        {QStringLiteral("archived"), false},
        {QStringLiteral("useStateDbOnly"), true},
        {QStringLiteral("sourceKinds"), QJsonArray()},
    };
}

QJsonObject CodexAgentAdapter::threadReadParams(const QString &threadID) {
    // The turns have to be asked for, since messagesOfReply treats a thread without a "turns"
    // array as malformed.
    return {{QStringLiteral("threadId"), threadID}, {QStringLiteral("includeTurns"), true}};
}

std::expected<QJsonObject, AgentAdapterError> CodexAgentAdapter::call(const QString &method, int id,
                                                                      const QJsonObject &params) const {
    std::optional<QString> executable = m_executable;
    if (!executable) {
        const auto resolved = CodexBridge::environmentResolver()();
        if (!resolved) {
            return std::unexpected(AgentAdapterError::malformed(cannotStart));
        }
        executable = *resolved;
    }
    const std::optional<QByteArray> lines = requestLines(method, id, params);
    if (!lines) {
        return std::unexpected(AgentAdapterError::malformed(QStringLiteral("请求无法序列化")));
    }

    // Has to come before the first write to the child, which may already have exited by then.
    ignoreBrokenPipes();
    int inputEnds[2];
    int outputEnds[2];
    if (pipe2(inputEnds, O_CLOEXEC) != 0) {
        return std::unexpected(AgentAdapterError::platform(errno));
    }
    UniqueDescriptor inputRead(inputEnds[0]);
    UniqueDescriptor inputWrite(inputEnds[1]);
    if (pipe2(outputEnds, O_CLOEXEC) != 0) {
        return std::unexpected(AgentAdapterError::platform(errno));
    }
    UniqueDescriptor outputRead(outputEnds[0]);
    UniqueDescriptor outputWrite(outputEnds[1]);
    // The child's standard error goes here, which keeps its log text out of the pipe that
    // findReply searches for JSON lines.
    UniqueDescriptor discard(open("/dev/null", O_WRONLY | O_CLOEXEC));

    const QByteArray program = QFile::encodeName(*executable);
    auto spawned =
        ChildProcess::spawn(program, {program, QByteArrayLiteral("app-server")}, inheritedEnvironment(),
                            {inputRead.get(), outputWrite.get(), discard.get()});
    // Our copies of the child's ends must go once it has been started. While we held the output's
    // write end, the reader would never see the end of the stream; while we held the input's read
    // end, writing to a dead child would not fail.
    inputRead.reset();
    outputWrite.reset();
    discard.reset();
    if (!spawned) {
        return std::unexpected(AgentAdapterError::malformed(cannotStart));
    }
    ChildProcess &child = *spawned;
    // The descriptor is released to the reader, so outputRead no longer closes it. Reading starts
    // before the request is written, so that a child with much to print does not stall on a full
    // pipe while we are still writing.
    OutputReader reader(outputRead.release(), replyCap);
    reader.start();

    // Both ways out after a successful spawn run this. Closing the input tells the server that no
    // more requests follow; then come SIGTERM and, after up to a second, SIGKILL with another
    // second to wait. The time this takes comes on top of m_timeout.
    const auto finish = [&] {
        inputWrite.reset();
        if (child.isRunning()) {
            child.signal(SIGTERM);
            if (!child.waitForExit(1.0)) {
                child.signal(SIGKILL);
                child.waitForExit(1.0);
            }
        }
        // Something the server started may still hold its output open: stop reading anyway.
        reader.finish(0.1);
        child.reap();
    };

    if (const int error = writeAll(inputWrite.get(), *lines); error != 0) {
        finish();
        return std::unexpected(AgentAdapterError::platform(error));
    }

    std::optional<QJsonObject> reply;
    // The clock starts after the request has been written, and is steady so that a change of the
    // system time cannot stretch or cut the wait. With a time-out of zero or less the loop is
    // never entered and the result is notFound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_timeout);
    qsizetype offset = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        reply = findReply(reader.snapshot(), offset, id);
        if (reply) {
            break;
        }
        std::this_thread::sleep_for(pollStep);
    }
    finish();
    if (!reply) {
        return std::unexpected(AgentAdapterError::notFound());
    }
    // A reply that reports an error counts as a success here, as only the id has been checked. It
    // is the parsing functions that refuse it, because it has no "result" object.
    return *reply;
}

QString CodexAgentAdapter::cleanPreview(const std::optional<QString> &preview) {
    if (!preview) {
        return untitled;
    }
    // Needs at least one character between the brackets, so "<>" stays, as does a "<" with no ">"
    // after it.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // The Unicode option makes the pattern match spaces beyond ASCII as well, such as the
    // ideographic space U+3000.
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString text = *preview;
    // Tags go first so that the spaces they leave are folded by the next step. "<b>Fix</b>  the
    // bug" becomes " Fix   the bug", then " Fix the bug", and is trimmed to "Fix the bug". Using a
    // space rather than nothing keeps the words of "a<br>b" apart.
    text.replace(tag, QStringLiteral(" "));
    text.replace(space, QStringLiteral(" "));
    text = Text::trimmed(text);
    return text.isEmpty() ? untitled : Text::prefixCharacters(text, 60);
}

std::expected<QList<AgentSession>, AgentAdapterError>
CodexAgentAdapter::sessionsOfReply(const QJsonObject &reply) {
    const QJsonValue result = reply.value(QStringLiteral("result"));
    // Calling toObject on something that is not an object gives an empty one, so the chain can run
    // before the checks below; a wrong shape shows up as missing data.
    const auto data = arrayOfObjects(result.toObject().value(QStringLiteral("data")));
    if (!result.isObject() || !data) {
        return std::unexpected(AgentAdapterError::malformed(QStringLiteral("thread/list")));
    }
    QList<AgentSession> sessions;
    for (const QJsonValue &element : *data) {
        const QJsonObject thread = element.toObject();
        const auto id = textMember(thread, QStringLiteral("id"));
        if (!id) {
            // Without an id the thread could be neither read nor sent to, so it is dropped while
            // the others are kept.
            continue;
        }
        AgentSession session;
        session.id = *id;
        session.locator = *id;
        session.agentID = agentIdentifier;
        const auto name = textMember(thread, QStringLiteral("name"));
        session.title =
            name && !name->isEmpty() ? *name : cleanPreview(textMember(thread, QStringLiteral("preview")));
        const QJsonValue updatedAt = thread.value(QStringLiteral("updatedAt"));
        // A missing or non-numeric time becomes 0, so the session is dated to the start of 1970
        // rather than left out.
        session.updatedAt = secondsSince1970(updatedAt.isDouble() ? updatedAt.toDouble() : 0.0);
        session.projectPath = textMember(thread, QStringLiteral("cwd"));
        sessions.append(session);
    }
    return sessions;
}

std::expected<QList<AgentMessage>, AgentAdapterError>
CodexAgentAdapter::messagesOfReply(const QJsonObject &reply, int limit) {
    const QJsonValue result = reply.value(QStringLiteral("result"));
    const QJsonValue thread = result.toObject().value(QStringLiteral("thread"));
    const auto turns = arrayOfObjects(thread.toObject().value(QStringLiteral("turns")));
    if (!result.isObject() || !thread.isObject() || !turns) {
        return std::unexpected(AgentAdapterError::malformed(QStringLiteral("thread/read")));
    }
    QList<AgentMessage> messages;
    for (const QJsonValue &turn : *turns) {
        const auto items = arrayOfObjects(turn.toObject().value(QStringLiteral("items")));
        if (!items) {
            // A turn without a proper item list costs only its own messages, whereas a bad "turns"
            // array fails the whole read.
            continue;
        }
        for (const QJsonValue &element : *items) {
            const QJsonObject item = element.toObject();
            const auto type = textMember(item, QStringLiteral("type"));
            if (!type) {
                continue;
            }
            AgentMessage message;
            if (*type == QLatin1String("userMessage")) {
                message.role = AgentMessage::Role::user;
                QStringList parts;
                // Only parts of type "text" count; they are joined with newlines. A message made
                // of other parts alone ends up empty and is dropped by the blank check below.
                for (const QJsonValue &part : item.value(QStringLiteral("content")).toArray()) {
                    const QJsonObject partObject = part.toObject();
                    const auto text = textMember(partObject, QStringLiteral("text"));
                    if (textMember(partObject, QStringLiteral("type")) == QStringLiteral("text") && text) {
                        parts.append(*text);
                    }
                }
                message.text = parts.join(QLatin1Char('\n'));
            } else if (*type == QLatin1String("agentMessage")) {
                message.role = AgentMessage::Role::assistant;
                message.text = textMember(item, QStringLiteral("text")).value_or(QString());
            } else {
                // Items of other types are not part of the conversation shown, so they do not use
                // up the limit either.
                continue;
            }
            if (Text::isBlank(message.text)) {
                continue;
            }
            // The substitute id is random, so an item without one gets a different id each time
            // the thread is read.
            message.id = textMember(item, QStringLiteral("id")).value_or(Uuid::format(Uuid::create()));
            messages.append(message);
        }
    }
    // Keeps the newest messages, in their order: with 10 messages and a limit of 3, mid(7) returns
    // the last three. A negative limit counts as 0 and gives an empty list; one above the size
    // gives everything.
    const qsizetype keep = std::clamp<qsizetype>(limit, 0, messages.size());
    return messages.mid(messages.size() - keep);
}

// Each future or task is made in a statement of its own: GCC 12 mishandles temporaries
// inside a co_await expression.
QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>>
CodexAgentAdapter::listSessions(int limit) {
    // The work gets its own copy of the adapter, so it does not depend on this object still
    // existing when it runs.
    auto future =
        AgentWork::run([adapter = *this, limit]() -> std::expected<QList<AgentSession>, AgentAdapterError> {
            const auto reply = adapter.call(QStringLiteral("thread/list"), 2, threadListParams(limit));
            if (!reply) {
                return std::unexpected(reply.error());
            }
            return sessionsOfReply(*reply);
        });
    co_return co_await future;
}

QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>>
CodexAgentAdapter::messages(AgentSession session, int limit) {
    auto future = AgentWork::run([adapter = *this, threadID = session.locator,
                                  limit]() -> std::expected<QList<AgentMessage>, AgentAdapterError> {
        const auto reply = adapter.call(QStringLiteral("thread/read"), 3, threadReadParams(threadID));
        if (!reply) {
            return std::unexpected(reply.error());
        }
        return messagesOfReply(*reply, limit);
    });
    co_return co_await future;
}

QCoro::Task<std::expected<void, AgentAdapterError>> CodexAgentAdapter::send(QString text,
                                                                            AgentSession session) {
    // Held in a local variable so that the bridge lives until the awaited delivery has ended,
    // whatever the factory does with its own pointer.
    const std::shared_ptr<CodexBridging> bridge =
        m_bridgeFactory ? m_bridgeFactory() : std::make_shared<CodexBridge>();
    auto task = bridge->queue(text, session.locator);
    const QueueDeliveryOutcome outcome = co_await std::move(task);
    // Only an outcome of kind queued is a success, and it means accepted into the queue, not
    // answered. Any other kind becomes an error with the bridge's message.
    if (outcome.kind() == QueueDeliveryOutcome::Kind::queued) {
        co_return {};
    }
    co_return std::unexpected(AgentAdapterError::malformed(outcome.message()));
}
