#pragma once

#include "codex/codex_bridging.h"
#include "remote/codex_session_reply_reader.h"
#include "remote/remote_command_executor.h"
#include "remote/remote_continuation_transport.h"
#include "remote/remote_ledger_error.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

// The Mac's side of the record exchange, with no incoming connection: each
// pass publishes the Codex tasks with their latest replies, carries out the
// commands addressed to this executor (each at most once, through the
// executor's ledger) and publishes a result for each. Passes start at once and
// then follow each other after a pause. Never fails after creation: every
// error is dropped and tried again on the next pass.
class RemoteContinuationService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval{15'000};

    // Builds the executor over the ledger (its error stops creation) and the
    // reader over `sessionsDirectory`, or Codex's own sessions folder when none is given.
    static std::expected<std::unique_ptr<RemoteContinuationService>, RemoteLedgerError>
    create(const QUuid &executorID, std::shared_ptr<CodexBridging> bridge,
           std::shared_ptr<RemoteContinuationTransport> transport, const QString &ledgerPath,
           const std::optional<QString> &sessionsDirectory,
           std::chrono::milliseconds interval = defaultInterval);

    // Starts the passes; does nothing while they run.
    void start();
    // Ends the passes after the one running, if any; harmless when stopped.
    void stop();
    bool isRunning() const { return m_running; }

    // One publication of the task list.
    QCoro::Task<void> refreshThreads();
    // One turn of command handling.
    QCoro::Task<void> processCommands();

private:
    RemoteContinuationService(const QUuid &executorID, std::shared_ptr<CodexBridging> bridge,
                              std::shared_ptr<RemoteContinuationTransport> transport,
                              std::shared_ptr<RemoteCommandExecutor> executor, CodexSessionReplyReader reader,
                              std::chrono::milliseconds interval);

    QUuid m_executorID;
    std::shared_ptr<CodexBridging> m_bridge;
    std::shared_ptr<RemoteContinuationTransport> m_transport;
    std::shared_ptr<RemoteCommandExecutor> m_executor;
    CodexSessionReplyReader m_reader;
    std::chrono::milliseconds m_interval;
    bool m_running = false;
    // Changes at every start and stop, so a loop from an earlier start ends.
    quint64 m_generation = 0;
};
