/*
 * Looks up the adapter for an agent id and hands the request to it. The three coroutines share one
 * course: find the adapter, end with an error if there is none, else start its task and await it.
 * sessions is given the id itself, while messages and send take it from the session.
 */
#include "agents/agent_service.h"

#include "agents/claude_code_adapter.h"
#include "agents/codex_agent_adapter.h"
#include "agents/zorn/zorn_agent_adapter.h"

AgentService::AgentService(const QList<std::shared_ptr<AgentAdapter>> &adapters) {
    for (const auto &adapter : adapters) {
        // A null entry is skipped, since its agentID() could not be called.
        if (adapter) {
            m_adapters.insert(adapter->agentID(), adapter);
        }
    }
}

std::shared_ptr<AgentAdapter> AgentService::adapter(const QString &agentID) const {
    // An unknown id gives a null pointer and adds nothing to the hash.
    return m_adapters.value(agentID);
}

// Each adapter task is made in a statement of its own: GCC 12 mishandles temporaries
// (the copied arguments) inside a co_await expression.
QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>>
AgentService::sessions(const QString &agentID, int limit) const {
    const std::shared_ptr<AgentAdapter> target = adapter(agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    auto task = target->listSessions(limit);
    co_return co_await std::move(task);
}

QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>>
AgentService::messages(const AgentSession &session, int limit) const {
    const std::shared_ptr<AgentAdapter> target = adapter(session.agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    // The session is only a reference, so it is read before the co_await, after which the caller's
    // object may be gone.
    auto task = target->messages(session, limit);
    co_return co_await std::move(task);
}

QCoro::Task<std::expected<void, AgentAdapterError>> AgentService::send(const QString &text,
                                                                       const AgentSession &session) const {
    const std::shared_ptr<AgentAdapter> target = adapter(session.agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    auto task = target->send(text, session);
    co_return co_await std::move(task);
}

AgentService AgentService::defaultService() {
    // ClaudeCodeAdapter's agentID() is "claude", the text a session must carry to be routed to it.
    return AgentService({
        std::make_shared<ClaudeCodeAdapter>(),
        std::make_shared<CodexAgentAdapter>(std::nullopt, CodexAgentAdapter::defaultTimeout),
        std::make_shared<ZornAgentAdapter>(
            std::make_shared<ZornBridgeClient>(ZornBridgeClient::defaultConfiguration())),
    });
}
