/*
 * Builds one session list from two sources, the host's session files and the approvals waiting at
 * the bridge, and hands outgoing messages to the bridge client. A listing checks the token, asks
 * for approvals, reads the files and then merges by session id, each step starting once the one
 * before it has finished. No list or count is kept between calls.
 */
#include "agents/zorn/zorn_agent_adapter.h"

#include "agents/zorn/zorn_session_reader.h"

#include <QCoroFuture>
#include <QDir>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString zornAgentID = QStringLiteral("zorn");

// Starts with its own separator so it can be joined straight onto a title: a count of 3 gives " ·
// 3 个待审".
QString pendingSuffix(int count) {
    return QStringLiteral(" \u00b7 ") + QString::number(count) + QStringLiteral(" \u4e2a\u5f85\u5ba1");
}

} // namespace

ZornAgentAdapter::ZornAgentAdapter(std::shared_ptr<ZornBridgeClient> client, const QString &homePath)
    : m_client(std::move(client))
    , m_homePath(homePath) {}

QString ZornAgentAdapter::agentID() const {
    return zornAgentID;
}

QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> ZornAgentAdapter::listSessions(int limit) {
    // Locals replace the members from here on: the adapter may be destroyed while this coroutine
    // is suspended, and the copied pointer keeps the client alive.
    const std::shared_ptr<ZornBridgeClient> client = m_client;
    const QString home = m_homePath.isEmpty() ? QDir::homePath() : m_homePath;
    // A negative limit becomes 0, which the size comparisons and the final `resize` rely on.
    limit = std::max(limit, 0);

    // Without a usable bridge token nothing is listed, not even the host's files.
    const QString statePath = client->configuration().stateURL;
    // Futures are named: GCC 12 mishandles temporaries that live across a co_await.
    QFuture<bool> tokenRead =
        QtConcurrent::run([statePath] { return ZornBridgeClient::usableToken(statePath).has_value(); });
    const bool usable = co_await tokenRead;
    if (!usable) {
        co_return std::unexpected(AgentAdapterError::notFound());
    }

    // Waiting approvals per session, in the order the bridge named them; any failure means none.
    QList<QPair<QString, int>> counts;
    // Maps a session id to its position in `counts`, which keeps first-seen order. Approvals for
    // A, B, A leave `counts` as (A, 2), (B, 1), with A at 0 and B at 1.
    QHash<QString, qsizetype> countIndex;
    const auto approvals = co_await client->pending();
    if (approvals) {
        for (const ZornRemoteApproval &approval : *approvals) {
            if (!approval.sessionId) {
                continue;
            }
            const auto found = countIndex.constFind(*approval.sessionId);
            if (found == countIndex.constEnd()) {
                countIndex.insert(*approval.sessionId, counts.size());
                counts.append({*approval.sessionId, 1});
            } else {
                ++counts[*found].second;
            }
        }
    }

    QFuture<QList<ZornSessionSnapshot>> listing =
        QtConcurrent::run([home, limit] { return ZornSessionReader::inHome(home).sessions(limit); });
    const QList<ZornSessionSnapshot> snapshots = co_await listing;

    QList<AgentSession> sessions;
    QSet<QString> listed;
    for (const ZornSessionSnapshot &snapshot : snapshots) {
        const auto found = countIndex.constFind(snapshot.id);
        const QString title = found == countIndex.constEnd()
                                  ? snapshot.title
                                  : snapshot.title + pendingSuffix(counts[*found].second);
        sessions.append(AgentSession{snapshot.id, zornAgentID, title, snapshot.updatedAt,
                                     snapshot.projectDirectory, std::nullopt, snapshot.id});
        // Recorded so that a session with waiting approvals is not added a second time from
        // `counts`.
        listed.insert(snapshot.id);
    }

    // Sessions known only from approvals follow the host's own, most approvals first.
    QList<QPair<QString, int>> approvalOnly;
    std::copy_if(counts.cbegin(), counts.cend(), std::back_inserter(approvalOnly),
                 [&listed](const QPair<QString, int> &entry) { return !listed.contains(entry.first); });
    // Stability keeps the bridge's order among equal counts: (A, 1), (B, 3), (C, 1) becomes B, A,
    // C.
    std::stable_sort(approvalOnly.begin(), approvalOnly.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &[sessionID, count] : approvalOnly) {
        // These sessions get only the room the host's own left: with a limit of 5 and 3 snapshots,
        // the first 2 are added.
        if (sessions.size() >= limit) {
            break;
        }
        sessions.append(AgentSession{sessionID, zornAgentID,
                                     QStringLiteral("Zorn \u4f1a\u8bdd") + pendingSuffix(count), now,
                                     std::nullopt, std::nullopt, sessionID});
    }
    // The loop above stops at the limit, so this cut matters only when the reader alone returned
    // more than `limit` snapshots.
    if (sessions.size() > limit) {
        sessions.resize(limit);
    }
    co_return sessions;
}

QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> ZornAgentAdapter::messages(AgentSession,
                                                                                              int) {
    co_return std::unexpected(AgentAdapterError::unsupported());
}

QCoro::Task<std::expected<void, AgentAdapterError>> ZornAgentAdapter::send(QString text,
                                                                           AgentSession session) {
    // Held locally as in `listSessions`: the bridge may answer after the adapter is gone.
    const std::shared_ptr<ZornBridgeClient> client = m_client;
    // A named list: GCC 12 destroys a braced temporary inside co_await twice.
    QStringList noImages;
    const auto sent = co_await client->send(session.locator, text, std::move(noImages));
    if (!sent) {
        co_return std::unexpected(AgentAdapterError::malformed(sent.error().description()));
    }
    co_return {};
}
