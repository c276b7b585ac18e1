/*
 * Builds command lines and JSON requests for the `codex` program, runs them through the process
 * runner and turns exit states and output into outcomes, task lists or a usage snapshot. Delivery
 * ends in `runQueue`, which separates a known failure from an unconfirmed one. Listing loops over
 * `listPage`: `threadListRequest` writes the input, `parseThreadList` reads the reply, and the
 * page's cursor feeds the next request until none is left. Request and parser share fixed ids, 1
 * for the handshake and 2 for the actual question, so they must change together.
 */
#include "codex/codex_bridge.h"

#include "codex/json_writer.h"
#include "platform/json_decode.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "process/foundation_process_runner.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// The first page is not counted, so a listing reads at most 1000 pages; at the requested 100 tasks
// each that is 100,000 tasks.
constexpr int maximumFollowUpPages = 999;
// Used as the operation of a time-out error, whose description appends " timed out.", so the text
// has to read as the start of that sentence.
const QString listingOperation = QStringLiteral("Loading Codex tasks");
const QString appServerFailed = QStringLiteral("Codex app-server failed.");
const QString codexProgram = QStringLiteral("codex");

// The exit code stays empty unless a child really ended with one; `runQueue` passes it only for a
// recognised error output.
QueueDeliveryOutcome failedWith(QueueDeliveryDiagnostic diagnostic,
                                std::optional<int> exitCode = std::nullopt) {
    return QueueDeliveryOutcome::failed(exitCode, rawValue(diagnostic));
}

// Why a target task id cannot be sent to, or none when it can.
std::optional<QueueDeliveryOutcome> targetProblem(const QString &target) {
    // Tested before the UUID check, which would otherwise report an empty target as a malformed
    // one.
    if (Text::isBlank(target)) {
        return failedWith(QueueDeliveryDiagnostic::targetEmpty);
    }
    if (!Uuid::parse(target)) {
        return failedWith(QueueDeliveryDiagnostic::targetNotUUID);
    }
    return std::nullopt;
}

// For deliveries that may have taken place: the caller learns that the result is unconfirmed, not
// that it failed.
QueueDeliveryOutcome unknownWith(QueueDeliveryDiagnostic diagnostic) {
    return QueueDeliveryOutcome::unknown(rawValue(diagnostic));
}

// `QString::fromUtf8` would replace bad bytes silently; this refuses the whole text instead. The
// stateless flag also makes a sequence cut off at the end an error, where a stateful decoder would
// wait for more bytes.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // `decode` is lazy: the conversion to `QString` does the work, so `hasError` means something
    // only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Gives back the trimmed text, not the original, so titles, directories and cursors that pass
// through here lose their outer white space.
std::optional<QString> nonEmpty(const QString &text) {
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// A runner failure carries no exit code; its own text explains it.
CodexBridgeError runnerFailure(const ProcessRunError &error) {
    const QString message = error.runnerError ? description(*error.runnerError) : error.message;
    return CodexBridgeError::processFailed(std::nullopt, message);
}

// Decoding of the app-server's replies.
using JsonDecode::Decoded;
using JsonDecode::integerValue;
using JsonDecode::member;

// Reads an optional member through `read`; nullopt means the value is unreadable.
template <typename T, typename Read>
Decoded<std::optional<T>> optionalMember(const QJsonObject &object, const QString &name, Read read) {
    // Two layers of optional keep three cases apart: an empty outer value for an unreadable
    // member, a filled outer value with an empty inner one for an absent member, and both filled
    // for a value that was read.
    const auto value = member(object, name);
    if (!value) {
        // The explicit inner type matters: returning `std::nullopt` here would fill the outer
        // layer's meaning and turn an absent member into an unreadable one.
        return std::optional<T>();
    }
    const std::optional<T> decoded = read(*value);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<QString> stringValue(const QJsonValue &value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> boolValue(const QJsonValue &value) {
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<double> doubleValue(const QJsonValue &value) {
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// What a reply line says apart from its result. Both parts may be missing: a line without an id
// answers none of the requests, and a line without an error may carry a result.
struct ResponseMetadata {
    std::optional<qint64> id;
    std::optional<std::pair<qint64, QString>> error;
};

// An error must have an integer code and a string message. If one of them is missing or mistyped,
// or the id is unreadable, the whole line counts as unreadable and `parseThreadList` passes over
// it.
Decoded<ResponseMetadata> decodeMetadata(const QJsonObject &object) {
    ResponseMetadata metadata;
    const auto id = optionalMember<qint64>(object, QStringLiteral("id"), integerValue);
    if (!id) {
        return std::nullopt;
    }
    metadata.id = *id;
    if (const auto error = member(object, QStringLiteral("error"))) {
        if (!error->isObject()) {
            return std::nullopt;
        }
        const QJsonObject payload = error->toObject();
        const auto code = member(payload, QStringLiteral("code"));
        const auto message = member(payload, QStringLiteral("message"));
        const auto codeValue = code ? integerValue(*code) : std::nullopt;
        if (!codeValue || !message || !message->isString()) {
            return std::nullopt;
        }
        metadata.error = std::pair(*codeValue, message->toString());
    }
    return metadata;
}

// Seconds since 1970 as an instant; out-of-range values are pinned to what QDateTime holds.
QDateTime instant(double seconds) {
    // Times 1000 this is 9.0e15 milliseconds, which fits a 64-bit integer and lies below 2^53, so
    // a double still holds whole milliseconds exactly. Without the clamp, a huge value would
    // overflow in `llround`. As an example, 1700000000.5 becomes 1700000000500.
    const double limit = 9.0e12;
    const double clamped = std::clamp(seconds, -limit, limit);
    return QDateTime::fromMSecsSinceEpoch(std::llround(clamped * 1000.0), Qt::UTC);
}

// Carries the raw seconds beside the item because `item.recency` is clamped and rounded to
// milliseconds; `listThreads` sorts by the raw number.
struct DecodedThread {
    WorkContextItem item;
    double recencySeconds = 0;
};

// Only the id is required. Every other member may be absent, but one that is present with the
// wrong type makes the thread unreadable, and `decodeListResponse` then rejects the page.
Decoded<DecodedThread> decodeThread(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = member(object, QStringLiteral("id"));
    if (!id || !id->isString()) {
        return std::nullopt;
    }
    const auto name = optionalMember<QString>(object, QStringLiteral("name"), stringValue);
    const auto preview = optionalMember<QString>(object, QStringLiteral("preview"), stringValue);
    const auto cwd = optionalMember<QString>(object, QStringLiteral("cwd"), stringValue);
    const auto projectID = optionalMember<QString>(object, QStringLiteral("projectId"), stringValue);
    const auto isPinned = optionalMember<bool>(object, QStringLiteral("isPinned"), boolValue);
    const auto recencyAt = optionalMember<double>(object, QStringLiteral("recencyAt"), doubleValue);
    const auto updatedAt = optionalMember<double>(object, QStringLiteral("updatedAt"), doubleValue);
    const auto createdAt = optionalMember<double>(object, QStringLiteral("createdAt"), doubleValue);
    // These test the outer layer only, so absent members pass. After this point each `->` or `*`
    // on them reaches the inner optional.
    if (!name || !preview || !cwd || !projectID || !isPinned || !recencyAt || !updatedAt || !createdAt) {
        return std::nullopt;
    }

    DecodedThread thread;
    thread.item.id = id->toString();
    // A blank name counts as no name: with the name "  " and the preview " Fix build " the title
    // becomes "Fix build". The title is therefore never empty.
    if (const auto title = name->and_then(nonEmpty)) {
        thread.item.title = *title;
    } else if (const auto shown = preview->and_then(nonEmpty)) {
        thread.item.title = *shown;
    } else {
        thread.item.title = QStringLiteral("Untitled task");
    }
    // A blank directory or project id becomes an absent one, so users of the item need to test
    // only for absence.
    thread.item.projectDirectory = cwd->and_then(nonEmpty);
    thread.item.projectID = projectID->and_then(nonEmpty);
    thread.item.isPinned = isPinned->value_or(false);
    thread.item.isAvailable = true;
    // The first time present wins, in the order recency, update, creation. With no `recencyAt`, an
    // `updatedAt` of 1700000000 and a `createdAt` of 1600000000 the result is 1700000000. With
    // none of them it is 0, the start of 1970, which sorts after all later times.
    thread.recencySeconds =
        recencyAt->or_else([&] { return *updatedAt; }).or_else([&] { return *createdAt; }).value_or(0.0);
    thread.item.recency = instant(thread.recencySeconds);
    return thread;
}

// Again two layers: a reply without `result` gives a filled outer value with no page in it, while
// a malformed result gives `nullopt`, which the caller turns into `invalidResponse` at once.
Decoded<std::optional<CodexBridge::ThreadPage>> decodeListResponse(const QJsonObject &object) {
    const auto result = member(object, QStringLiteral("result"));
    if (!result) {
        return std::optional<CodexBridge::ThreadPage>();
    }
    if (!result->isObject()) {
        return std::nullopt;
    }
    const QJsonObject resultObject = result->toObject();
    const auto data = member(resultObject, QStringLiteral("data"));
    if (!data || !data->isArray()) {
        return std::nullopt;
    }
    const auto nextCursor = optionalMember<QString>(resultObject, QStringLiteral("nextCursor"), stringValue);
    if (!nextCursor) {
        return std::nullopt;
    }
    CodexBridge::ThreadPage page;
    page.nextCursor = *nextCursor;
    // One unreadable thread fails the whole page, so a listing is never silently short of a task.
    for (const QJsonValue &element : data->toArray()) {
        const auto thread = decodeThread(element);
        if (!thread) {
            return std::nullopt;
        }
        // The two lists grow together: index i in one belongs to index i in the other, and
        // `listThreads` relies on that.
        page.threads.append(thread->item);
        page.recencySeconds.append(thread->recencySeconds);
    }
    return std::optional(page);
}

} // namespace

CodexBridge::CodexBridge()
    : CodexBridge(std::make_shared<FoundationProcessRunner>(), environmentResolver()) {}

CodexBridge::CodexBridge(std::shared_ptr<ProcessRunning> processRunner, ExecutableResolver executableResolver,
                         double appServerTimeout, double queueTimeout)
    : m_processRunner(std::move(processRunner))
    , m_executableResolver(std::move(executableResolver))
    , m_appServerTimeout(appServerTimeout)
    , m_queueTimeout(queueTimeout) {}

QStringList CodexBridge::fixedExecutableLocations() {
    return ProgramLookup::defaultFixedLocations(codexProgram);
}

std::expected<QString, CodexBridgeError>
CodexBridge::resolveCodexExecutable(const std::optional<QString> &pathVariable,
                                    const QStringList &fixedLocations, const QStringList &userLocations) {
    // Searches just the places passed in, whereas `environmentResolver` takes them from the
    // current environment.
    const ProgramLookup lookup{codexProgram, fixedLocations, pathVariable, userLocations};
    if (const auto found = lookup.find()) {
        return *found;
    }
    return std::unexpected(CodexBridgeError::executableNotFound());
}

CodexBridge::ExecutableResolver CodexBridge::environmentResolver() {
    // The lambda captures nothing, so the resolver does not depend on the lifetime of a bridge.
    return []() -> std::expected<QString, CodexBridgeError> {
        if (const auto found = ProgramLookup::current(codexProgram).find()) {
            return *found;
        }
        return std::unexpected(CodexBridgeError::executableNotFound());
    };
}

// A case-sensitive match on part of the line, so a prefix before the phrase does no harm.
bool CodexBridge::isCodexWarningLine(const QString &line) {
    return line.contains(QStringLiteral("could not create PATH aliases"));
}

QString CodexBridge::compactText(const QString &text, const QString &fallback) {
    QStringList lines;
    for (const QString &line : Text::splitLines(text)) {
        const QString trimmed = Text::trimmed(line);
        if (!trimmed.isEmpty() && !isCodexWarningLine(trimmed)) {
            lines.append(trimmed);
        }
    }
    if (lines.isEmpty()) {
        return fallback;
    }
    // With a single line, size minus 2 is -1, and the maximum brings the start back to 0. The
    // lines "a", "b", "c" give "b c": the end of the output is kept.
    const QString joined = lines.mid(std::max<qsizetype>(0, lines.size() - 2)).join(QLatin1Char(' '));
    return Text::truncatedWithEllipsis(joined, 240);
}

std::optional<QueueDeliveryDiagnostic> CodexBridge::classifyQueueFailure(const QByteArray &standardError) {
    // The text is lowered once, so each phrase below must be written in lower case or it can never
    // match. Bad UTF-8 is tolerated here, since only known phrases are looked for.
    const QString text = QString::fromUtf8(standardError).toLower();
    const auto containsAny = [&](std::initializer_list<const char *> phrases) {
        return std::any_of(phrases.begin(), phrases.end(),
                           [&](const char *phrase) { return text.contains(QLatin1String(phrase)); });
    };
    // The order of the three tests decides when several match. An unsupported command comes first
    // because its text may also contain "unknown" and "thread", which would otherwise read as a
    // missing target.
    if (containsAny({"unknown command", "unknown subcommand", "unrecognized subcommand",
                     "unexpected argument 'queue'", "unexpected argument '--thread'",
                     "unexpected argument '--message'"})) {
        return QueueDeliveryDiagnostic::queueUnsupported;
    }
    if (containsAny({"permission denied", "operation not permitted", "not authorized"})) {
        return QueueDeliveryDiagnostic::permissionDenied;
    }
    // "not found" or "unknown" alone says too little, so "thread" must occur as well: "Thread 12
    // not found" gives `targetUnavailable`, while "config not found" gives no diagnostic.
    if (text.contains(QLatin1String("thread")) &&
        containsAny({"not found", "does not exist", "unknown", "no rollout"})) {
        return QueueDeliveryDiagnostic::targetUnavailable;
    }
    return std::nullopt;
}

namespace {

// The app-server's input: each message compact on a line of its own.
std::optional<QByteArray> encodeLines(std::initializer_list<QJsonObject> messages) {
    QByteArray lines;
    for (const QJsonObject &message : messages) {
        // One message that cannot be encoded drops the whole input, so a child is never started
        // with half an exchange.
        const auto bytes = JsonWriter::compact(message);
        if (!bytes) {
            return std::nullopt;
        }
        // The last message gets its newline too, since the newline is what ends a message for a
        // reader that works line by line.
        lines.append(*bytes).append('\n');
    }
    return lines;
}

} // namespace

std::optional<QByteArray> CodexBridge::threadListRequest(const std::optional<QString> &cursor) {
    // The handshake has to precede the listing. `parseThreadList` accepts a page only if a reply
    // with id 1 was seen as well as one with id 2.
    const QJsonObject initialize{
        {QStringLiteral("id"), 1},
        {QStringLiteral("method"), QStringLiteral("initialize")},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("clientInfo"),
                                                QJsonObject{
                                                    {QStringLiteral("name"), QStringLiteral("pebble_wright")},
                                                    {QStringLiteral("title"), QStringLiteral("Brisklet")},
                                                    {QStringLiteral("version"), QStringLiteral("0.1.0")},
                                                }}}},
    };
    // Without an id this is a notification in JSON-RPC terms, so no reply to it is expected or
    // looked for.
    const QJsonObject initialized{
        {QStringLiteral("method"), QStringLiteral("initialized")},
        {QStringLiteral("params"), QJsonObject{}},
    };
    // These filters go out again with each page; only the cursor changes between requests, which
    // keeps the pages parts of one and the same listing.
    QJsonObject parameters{
        {QStringLiteral("archived"), false},
        {QStringLiteral("limit"), 100},
        {QStringLiteral("sortDirection"), QStringLiteral("desc")},
        {QStringLiteral("sortKey"), QStringLiteral("recency_at")},
        {QStringLiteral("sourceKinds"),
         QJsonArray{QStringLiteral("cli"), QStringLiteral("vscode"), QStringLiteral("appServer")}},
        {QStringLiteral("useStateDbOnly"), true},
    };
    // The first page is requested by leaving the member out, not by sending an empty cursor.
    if (cursor) {
        parameters.insert(QStringLiteral("cursor"), *cursor);
    }
    const QJsonObject list{
        {QStringLiteral("id"), 2},
        {QStringLiteral("method"), QStringLiteral("thread/list")},
        {QStringLiteral("params"), parameters},
    };
    return encodeLines({initialize, initialized, list});
}

// Has the same three-step shape and ids as the listing request, but the output goes to
// `CodexUsageSnapshot::parse` instead of `parseThreadList`.
std::optional<QByteArray> CodexBridge::usageRequest() {
    const QJsonObject initialize{
        {QStringLiteral("method"), QStringLiteral("initialize")},
        {QStringLiteral("id"), 1},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("clientInfo"),
                                                QJsonObject{
                                                    {QStringLiteral("name"), QStringLiteral("pebble_wright")},
                                                    {QStringLiteral("title"), QStringLiteral("Quenby")},
                                                    {QStringLiteral("version"), QStringLiteral("0.1.0")},
                                                }}}},
    };
    const QJsonObject initialized{{QStringLiteral("method"), QStringLiteral("initialized")}};
    const QJsonObject read{
        {QStringLiteral("method"), QStringLiteral("account/rateLimits/read")},
        {QStringLiteral("id"), 2},
    };
    return encodeLines({initialize, initialized, read});
}

QString CodexBridge::compactRPCMessage(const QString &message) {
    // Collapsing before truncating keeps runs of white space from using up the 240 characters, and
    // reduces a blank message to empty for the test below.
    const QString collapsed = Text::collapseWhiteSpace(message);
    if (collapsed.isEmpty()) {
        return QStringLiteral("Unknown error");
    }
    return Text::truncatedWithEllipsis(collapsed, 240);
}

// Goes through the output line by line and picks replies by id. Lines that are not JSON objects,
// have no id or have unreadable metadata are skipped, so log lines and notifications mixed into
// the output do no harm.
std::expected<CodexBridge::ThreadPage, CodexBridgeError>
CodexBridge::parseThreadList(const QByteArray &output) {
    // A single invalid byte anywhere rejects the complete output, even if the reply lines
    // themselves are intact.
    const auto text = strictUtf8(output);
    if (!text) {
        return std::unexpected(CodexBridgeError::invalidResponse());
    }
    bool initialized = false;
    std::optional<ThreadPage> current;
    for (const QString &line : Text::splitLines(*text)) {
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            continue;
        }
        const QJsonObject object = document.object();
        const auto metadata = decodeMetadata(object);
        if (!metadata || !metadata->id) {
            continue;
        }
        // An error ends parsing whichever request it answers, so a refused handshake is reported
        // with its own code and message instead of as an invalid response.
        if (metadata->error) {
            return std::unexpected(
                CodexBridgeError::rpc(metadata->error->first, compactRPCMessage(metadata->error->second)));
        }
        if (*metadata->id == 2) {
            const auto response = decodeListResponse(object);
            if (!response) {
                return std::unexpected(CodexBridgeError::invalidResponse());
            }
            // A later reply with id 2 replaces an earlier one, and a reply without a result clears
            // the page, which leads to `invalidResponse` below unless another page follows.
            current = *response;
        } else if (*metadata->id == 1) {
            initialized = true;
        }
    }
    // Both replies must have arrived, in either order. Output that stops after the handshake is an
    // error, not an empty list.
    if (!initialized || !current) {
        return std::unexpected(CodexBridgeError::invalidResponse());
    }
    return *current;
}

QCoro::Task<QueueDeliveryOutcome> CodexBridge::queue(const QString &message, const QString &threadId) {
    // Copied before the first suspension: the parameters are references, and the caller's strings
    // may be gone when the coroutine resumes.
    const QString text = message;
    const QString target = threadId;
    if (Text::isBlank(text)) {
        co_return failedWith(QueueDeliveryDiagnostic::messageEmpty);
    }
    if (const auto problem = targetProblem(target)) {
        co_return *problem;
    }
    const auto executable = m_executableResolver();
    if (!executable) {
        // Only a missing executable is reported as Codex being unavailable; other resolver errors
        // count as a failed launch.
        co_return failedWith(executable.error().kind() == CodexBridgeError::Kind::executableNotFound
                                 ? QueueDeliveryDiagnostic::codexUnavailable
                                 : QueueDeliveryDiagnostic::launchFailed);
    }
    // Values go in the attached form so a text that starts with "-" is never read as an option.
    const QStringList arguments{QStringLiteral("queue"), QStringLiteral("--thread=") + target,
                                QStringLiteral("--message=") + text};
    co_return co_await runQueue(*executable, arguments);
}

QCoro::Task<QueueDeliveryOutcome> CodexBridge::queue(const QString &message, const QString &threadId,
                                                     const QStringList &imagePaths) {
    // Blank text is accepted here and replaced by a fixed one, where the overload without images
    // fails with `messageEmpty`.
    const QString text = Text::isBlank(message) ? QStringLiteral("Image attachment") : message;
    const QString target = threadId;
    const QStringList images = imagePaths;
    if (const auto problem = targetProblem(target)) {
        co_return *problem;
    }
    const auto executable = m_executableResolver();
    if (!executable) {
        co_return QueueDeliveryOutcome::failed(std::nullopt,
                                               CodexBridgeError::executableNotFound().description());
    }
    QStringList arguments{QStringLiteral("queue"), QStringLiteral("--thread=") + target,
                          QStringLiteral("--message=") + text};
    // One option per image, in the given order and in the same attached form as the other values,
    // so a path starting with "-" stays a value.
    for (const QString &path : images) {
        arguments.append(QStringLiteral("--image=") + path);
    }
    co_return co_await runQueue(*executable, arguments);
}

// Takes its arguments by value so that the coroutine frame owns them while the child runs. The
// tests below go from "never started" through "ended abnormally" to the exit code, and each relies
// on the earlier ones having been ruled out.
QCoro::Task<QueueDeliveryOutcome> CodexBridge::runQueue(QString executable, QStringList arguments) {
    const auto result = co_await m_processRunner->run(executable, arguments, std::nullopt, m_queueTimeout);
    if (!result) {
        co_return failedWith(QueueDeliveryDiagnostic::launchFailed);
    }
    // The child may have delivered the message before time ran out, so the outcome is unknown;
    // calling it failed could invite a second delivery.
    if (result->timedOut) {
        co_return unknownWith(QueueDeliveryDiagnostic::timeoutUnconfirmed);
    }
    // Without a normal exit the exit code says nothing about delivery, so it is not looked at.
    if (result->terminationReason != ProcessExecutionResult::TerminationReason::exit) {
        co_return unknownWith(QueueDeliveryDiagnostic::exitUnconfirmed);
    }
    if (result->launcherFailed) {
        // The launcher could not turn into `codex`: nothing was handed over.
        co_return failedWith(QueueDeliveryDiagnostic::launchFailed);
    }
    if (result->exitCode == 0) {
        co_return QueueDeliveryOutcome::queued(0);
    }
    // The one failure that carries an exit code. A non-zero exit with unrecognised text falls
    // through to unknown, because it does not show whether the message was accepted.
    if (const auto diagnostic = classifyQueueFailure(result->standardError)) {
        co_return failedWith(*diagnostic, static_cast<int>(result->exitCode));
    }
    co_return unknownWith(QueueDeliveryDiagnostic::exitUnconfirmed);
}

// Each page costs one child with a full handshake. The parameters are taken by value so they
// outlive the suspension.
QCoro::Task<std::expected<CodexBridge::ThreadPage, CodexBridgeError>>
CodexBridge::listPage(QString executable, std::optional<QString> cursor) {
    const auto input = threadListRequest(cursor);
    if (!input) {
        co_return std::unexpected(CodexBridgeError::invalidResponse());
    }
    const QStringList arguments{QStringLiteral("app-server"), QStringLiteral("--stdio")};
    const std::optional<QByteArray> standardInput = *input;
    const auto result =
        co_await m_processRunner->run(executable, arguments, standardInput, m_appServerTimeout);
    if (!result) {
        co_return std::unexpected(runnerFailure(result.error()));
    }
    // Tested before the exit code, so a child stopped for taking too long is reported as a
    // time-out and not by whatever code it left.
    if (result->timedOut) {
        co_return std::unexpected(CodexBridgeError::timedOut(listingOperation));
    }
    if (result->exitCode != 0) {
        // Error output that is not valid UTF-8 is replaced by the fixed text. Exit code 1 with the
        // lines "x" and "boom" ends up described as "Codex exited with code 1: x boom".
        const auto errorText = strictUtf8(result->standardError);
        const QString message = errorText ? compactText(*errorText, appServerFailed) : appServerFailed;
        co_return std::unexpected(
            CodexBridgeError::processFailed(static_cast<int>(result->exitCode), message));
    }
    co_return parseThreadList(result->standardOutput);
}

QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> CodexBridge::listThreads() {
    // Looked up once per listing, so all its pages come from the same executable.
    const auto executable = m_executableResolver();
    if (!executable) {
        co_return std::unexpected(executable.error());
    }
    QSet<QString> seenCursors;
    std::map<QString, qsizetype> indexById;
    QList<WorkContextItem> threads;
    QList<double> recency;
    std::optional<QString> cursor;
    int followUpPages = 0;
    while (true) {
        // A failure on any page discards the pages read so far; callers get the complete list or
        // an error.
        auto page = co_await listPage(*executable, cursor);
        if (!page) {
            co_return std::unexpected(page.error());
        }
        for (qsizetype i = 0; i < page->threads.size(); ++i) {
            const WorkContextItem &thread = page->threads.at(i);
            // Pages come from separate children, so a task can move between two requests and turn
            // up twice. The first occurrence is kept, along with its recency.
            if (indexById.contains(thread.id)) {
                continue;
            }
            indexById.emplace(thread.id, threads.size());
            threads.append(thread);
            recency.append(page->recencySeconds.at(i));
        }
        // A blank cursor ends the listing like an absent one; otherwise the trimmed cursor is what
        // gets sent.
        const auto next = page->nextCursor.and_then(nonEmpty);
        if (!next) {
            break;
        }
        // Guards against endless paging: if the pages name the cursors A, B and then A again, the
        // third page ends the listing with an error.
        if (seenCursors.contains(*next)) {
            co_return std::unexpected(CodexBridgeError::repeatedCursor());
        }
        seenCursors.insert(*next);
        // Reached only when yet another page is named, so a listing of exactly 1000 pages still
        // succeeds.
        if (followUpPages >= maximumFollowUpPages) {
            co_return std::unexpected(CodexBridgeError::tooManyPages());
        }
        ++followUpPages;
        cursor = next;
    }

    // Sorts indices instead of items because the sort key lives in a parallel list. Recencies 5,
    // 9, 9 with ids c, b, a give the order 2, 1, 0: newest first, ties by id. Ids are unique by
    // now, so the result does not depend on `std::sort` keeping equal elements in place.
    std::vector<qsizetype> order(threads.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (recency.at(a) != recency.at(b)) {
            return recency.at(a) > recency.at(b);
        }
        return Text::scalarLess(threads.at(a).id, threads.at(b).id);
    });
    QList<WorkContextItem> sorted;
    sorted.reserve(threads.size());
    for (const qsizetype index : order) {
        sorted.append(threads.at(index));
    }
    co_return sorted;
}

QCoro::Task<std::expected<CodexUsageSnapshot, CodexBridgeError>> CodexBridge::readUsage() {
    const auto input = usageRequest();
    if (!input) {
        co_return std::unexpected(CodexBridgeError::invalidResponse());
    }
    const auto executable = m_executableResolver();
    if (!executable) {
        co_return std::unexpected(executable.error());
    }
    const QStringList arguments{QStringLiteral("app-server"), QStringLiteral("--stdio")};
    const std::optional<QByteArray> standardInput = *input;
    const auto result =
        co_await m_processRunner->run(*executable, arguments, standardInput, m_appServerTimeout);
    if (!result) {
        co_return std::unexpected(runnerFailure(result.error()));
    }
    // Unlike `listPage`, this does not read the error output: a time-out and a non-zero exit give
    // the same error.
    if (result->timedOut || result->exitCode != 0) {
        co_return std::unexpected(CodexBridgeError::invalidResponse());
    }
    const auto snapshot = CodexUsageSnapshot::parse(result->standardOutput);
    if (!snapshot) {
        co_return std::unexpected(CodexBridgeError::invalidResponse());
    }
    co_return *snapshot;
}
