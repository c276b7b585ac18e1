#pragma once

#include "codex/codex_bridge_error.h"
#include "codex/codex_bridging.h"
#include "process/process_running.h"
#include "store/codex_usage_snapshot.h"
#include "store/queue_delivery_outcome.h"
#include "store/work_context_item.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// Talks to the Codex command-line tool: `codex queue` for delivery and a short
// `codex app-server --stdio` exchange per task page and per usage read. It keeps
// no state between calls; every operation looks the executable up again and
// starts its own child through the process runner.
//
// Coroutines run on the caller's thread between suspensions; keep the bridge
// alive until every operation it started has finished.
class CodexBridge : public CodexBridging {
public:
    // Returns the path of the `codex` executable; safe to call from any thread.
    using ExecutableResolver = std::function<std::expected<QString, CodexBridgeError>()>;

    static constexpr double defaultAppServerTimeout = 10.0;
    static constexpr double defaultQueueTimeout = 20.0;

    // The application's bridge: the process runner with the launcher it finds and the
    // shared registry, `codex` found by the shared lookup, the standard limits.
    CodexBridge();
    CodexBridge(std::shared_ptr<ProcessRunning> processRunner, ExecutableResolver executableResolver,
                double appServerTimeout = defaultAppServerTimeout, double queueTimeout = defaultQueueTimeout);

    QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() override;
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId) override;
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId,
                                            const QStringList &imagePaths) override;
    // The account's usage windows. A time-out, a failed exit or unusable output
    // is `invalidResponse`; a runner failure is `processFailed` without exit code.
    QCoro::Task<std::expected<CodexUsageSnapshot, CodexBridgeError>> readUsage();

    // Where `codex` is looked for before the PATH entries.
    static QStringList fixedExecutableLocations();
    // The first executable file among `fixedLocations`, then "codex" in each absolute
    // entry of `pathVariable` in order, then `userLocations`; `executableNotFound` if none.
    static std::expected<QString, CodexBridgeError>
    resolveCodexExecutable(const std::optional<QString> &pathVariable,
                           const QStringList &fixedLocations = fixedExecutableLocations(),
                           const QStringList &userLocations = {});
    // Runs `ProgramLookup::current()` for "codex" anew on every call (home, PATH and npm's
    // prefix as they are then).
    static ExecutableResolver environmentResolver();

    // Whether an output line is one of Codex's own start-up warnings (not an answer).
    static bool isCodexWarningLine(const QString &line);
    // The last two non-blank lines of an error output that are not Codex warnings,
    // joined by a space, at most 240 characters; `fallback` when nothing is left.
    static QString compactText(const QString &text, const QString &fallback);
    // The diagnostic that a failed `codex queue` reports in its error output, if recognised.
    static std::optional<QueueDeliveryDiagnostic> classifyQueueFailure(const QByteArray &standardError);

    // The three standard-input lines of one listing exchange and of a usage read.
    static std::optional<QByteArray> threadListRequest(const std::optional<QString> &cursor);
    static std::optional<QByteArray> usageRequest();

    struct ThreadPage {
        QList<WorkContextItem> threads;
        // Seconds since 1970 behind each thread's recency, kept exact for ordering.
        QList<double> recencySeconds;
        std::optional<QString> nextCursor;
    };
    // Reads one listing child's standard output.
    static std::expected<ThreadPage, CodexBridgeError> parseThreadList(const QByteArray &output);
    // White space collapsed to single spaces, "Unknown error" when empty, at most 240 characters.
    static QString compactRPCMessage(const QString &message);

private:
    QCoro::Task<QueueDeliveryOutcome> runQueue(QString executable, QStringList arguments);
    QCoro::Task<std::expected<ThreadPage, CodexBridgeError>> listPage(QString executable,
                                                                      std::optional<QString> cursor);

    std::shared_ptr<ProcessRunning> m_processRunner;
    ExecutableResolver m_executableResolver;
    double m_appServerTimeout;
    double m_queueTimeout;
};
