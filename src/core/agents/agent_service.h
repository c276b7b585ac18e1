#pragma once

#include "agents/agent_adapter.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <memory>

// Routes the agent browser's requests to the adapter of the agent concerned.
// A value: copies are independent but share the adapters. The coroutines copy
// what they need before their first suspension, so the service itself may go
// away while a request runs; the adapter stays alive through its shared pointer.
class AgentService {
public:
    AgentService() = default;
    // Files each adapter under its agent id, in list order: a later adapter with
    // the same id replaces an earlier one.
    explicit AgentService(const QList<std::shared_ptr<AgentAdapter>> &adapters);

    // A new service with new adapters on every call: Claude Code over the home
    // folder's projects, Codex with a 20-second time-out, Zorn with a bridge client
    // of the default configuration.
    static AgentService defaultService();

    // The adapter filed under the id, or null.
    std::shared_ptr<AgentAdapter> adapter(const QString &agentID) const;

    // Each fails with `unsupported` when no adapter serves the agent; otherwise the
    // adapter's result or error, unchanged.
    QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> sessions(const QString &agentID,
                                                                                int limit) const;
    QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(const AgentSession &session,
                                                                                int limit) const;
    QCoro::Task<std::expected<void, AgentAdapterError>> send(const QString &text,
                                                             const AgentSession &session) const;

private:
    QHash<QString, std::shared_ptr<AgentAdapter>> m_adapters;
};
