#include "agents/agent_service.h"

AgentService::AgentService(const QList<std::shared_ptr<AgentAdapter>> &adapters) {
    for (const auto &adapter : adapters) {
        if (adapter) {
            m_adapters.insert(adapter->agentID(), adapter);
        }
    }
}

std::shared_ptr<AgentAdapter> AgentService::adapter(const QString &agentID) const {
    return m_adapters.value(agentID);
}

QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>>
AgentService::sessions(const QString &agentID, int limit) const {
    const std::shared_ptr<AgentAdapter> target = adapter(agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    co_return co_await target->listSessions(limit);
}

QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>>
AgentService::messages(const AgentSession &session, int limit) const {
    const std::shared_ptr<AgentAdapter> target = adapter(session.agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    co_return co_await target->messages(session, limit);
}

QCoro::Task<std::expected<void, AgentAdapterError>> AgentService::send(const QString &text,
                                                                       const AgentSession &session) const {
    const std::shared_ptr<AgentAdapter> target = adapter(session.agentID);
    if (!target) {
        co_return std::unexpected(AgentAdapterError::unsupported());
    }
    co_return co_await target->send(text, session);
}

AgentService AgentService::defaultService() {
    return AgentService();
}
