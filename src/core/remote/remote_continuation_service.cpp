/*
 * Runs a repeating pass that publishes the bridge's threads and then carries out fetched commands
 * through the executor. start() launches a coroutine nobody awaits, which runs refreshThreads(),
 * processCommands() and a pause in turn. stop() does not interrupt it but changes m_generation,
 * which the loop compares with the number it was started with. Both steps work on copies of the
 * members, because the service may be destroyed while they are suspended.
 */
#include "remote/remote_continuation_service.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>

std::expected<std::unique_ptr<RemoteContinuationService>, RemoteLedgerError>
RemoteContinuationService::create(const QUuid &executorID, std::shared_ptr<CodexBridging> bridge,
                                  std::shared_ptr<RemoteContinuationTransport> transport,
                                  const QString &ledgerPath, const std::optional<QString> &sessionsDirectory,
                                  std::chrono::milliseconds interval) {
    // The bridge is copied here and moved only further down, since executor and service share it.
    auto executor = RemoteCommandExecutor::create(executorID, ledgerPath, bridge);
    if (!executor) {
        return std::unexpected(executor.error());
    }
    CodexSessionReplyReader reader(
        sessionsDirectory.value_or(CodexSessionReplyReader::defaultSessionsDirectory()));
    return std::unique_ptr<RemoteContinuationService>(
        new RemoteContinuationService(executorID, std::move(bridge), std::move(transport),
                                      std::move(*executor), std::move(reader), interval));
}

RemoteContinuationService::RemoteContinuationService(const QUuid &executorID,
                                                     std::shared_ptr<CodexBridging> bridge,
                                                     std::shared_ptr<RemoteContinuationTransport> transport,
                                                     std::shared_ptr<RemoteCommandExecutor> executor,
                                                     CodexSessionReplyReader reader,
                                                     std::chrono::milliseconds interval)
    : m_executorID(executorID)
    , m_bridge(std::move(bridge))
    , m_transport(std::move(transport))
    , m_executor(std::move(executor))
    , m_reader(std::move(reader))
    , m_interval(interval) {}

void RemoteContinuationService::start() {
    if (m_running) {
        return;
    }
    m_running = true;
    // The number tells loops apart where m_running could not. Start gives 1, stop 2 and a quick
    // restart 3: the loop holding 1 sees 3 and ends, though m_running is true again.
    const quint64 generation = ++m_generation;
    // Holds the service weakly: a loop whose service is gone, or that was stopped, ends.
    [](QPointer<RemoteContinuationService> self, quint64 generation) -> QCoro::Task<void> {
        // Refers to the coroutine's own parameters, which last as long as the loop. The outer
        // lambda captures nothing, because the closure itself is gone after the first suspension.
        const auto current = [&] { return self && self->m_generation == generation; };
        while (current()) {
            // Only the service's existence is checked after this step, so a stop() during it still
            // lets the pass handle its commands.
            co_await self->refreshThreads();
            if (!self) {
                co_return;
            }
            co_await self->processCommands();
            if (!current()) {
                co_return;
            }
            // Read before sleeping, since the service may be gone on waking. A stop() during the
            // pause takes effect when the sleep ends, without another pass.
            const std::chrono::milliseconds interval = self->m_interval;
            co_await QCoro::sleepFor(interval);
        }
    }(QPointer<RemoteContinuationService>(this), generation);
}

void RemoteContinuationService::stop() {
    if (m_running) {
        m_running = false;
        ++m_generation;
    }
}

QCoro::Task<void> RemoteContinuationService::refreshThreads() {
    // Copies: the pass must not touch the service after a suspension, in case it is gone.
    const auto bridge = m_bridge;
    const auto transport = m_transport;
    const CodexSessionReplyReader reader = m_reader;
    const QUuid executorID = m_executorID;
    const auto threads = co_await bridge->listThreads();
    // A failed listing publishes nothing, whereas a successful empty one is published as an empty
    // list.
    if (!threads) {
        co_return;
    }
    QList<RemoteThreadSnapshot> snapshots;
    for (const WorkContextItem &task : *threads) {
        snapshots.append(RemoteThreadSnapshot{task.id, task.title, task.projectDirectory,
                                              reader.latestAssistantText(task.id).value_or(QString()),
                                              task.recency, executorID});
    }
    // The outcome is ignored; the next pass builds the complete list anew.
    co_await transport->publishThreads(snapshots);
}

QCoro::Task<void> RemoteContinuationService::processCommands() {
    const auto transport = m_transport;
    const auto executor = m_executor;
    const CodexSessionReplyReader reader = m_reader;
    const QUuid executorID = m_executorID;
    auto commands = co_await transport->fetchCommands(executorID);
    if (!commands) {
        co_return;
    }
    // Commands run in order of creation, and the stable sort keeps the fetched order for equal
    // times: 10:02, 10:00, 10:02 becomes second, first, third.
    std::stable_sort(commands->begin(), commands->end(), [](const RemoteCommand &a, const RemoteCommand &b) {
        return a.createdAt < b.createdAt;
    });
    for (const RemoteCommand &command : *commands) {
        // One command at a time, so a slow queue call delays the later ones and the next pass. A
        // command fetched again gets its stored state and its result is published again, which
        // makes up for a failed publication.
        const auto state = co_await executor->execute(command);
        // A refused command gets no result and does not hold up the rest. "failed" and "uncertain"
        // are states, not errors, so they are published.
        if (!state) {
            continue;
        }
        const RemoteCommandResult result{command.id, *state,
                                         reader.latestAssistantText(command.threadID, command.createdAt),
                                         QDateTime::currentDateTimeUtc()};
        co_await transport->publishResult(result);
    }
}
