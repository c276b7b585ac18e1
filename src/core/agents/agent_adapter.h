#pragma once

#include "agents/agent_adapter_error.h"
#include "agents/agent_message.h"
#include "agents/agent_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <expected>

// One coding agent's sessions. Every operation may be called again at any time;
// blocking work (file reads, child processes) runs off the calling thread and the
// result resumes the caller on its own thread. Keep the adapter alive (the agent
// service holds it in a shared pointer) until the tasks it started have finished.
class AgentAdapter {
public:
    virtual ~AgentAdapter() = default;

    // The catalog identifier of the agent served; every session produced carries it.
    virtual QString agentID() const = 0;
    // At most `limit` sessions (unless the adapter says otherwise), most recent first.
    virtual QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> listSessions(int limit) = 0;
    // The last `limit` messages of a session this adapter produced, oldest first.
    virtual QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(AgentSession session,
                                                                                        int limit) = 0;
    // Succeeds once the agent accepted the text as the next user message of the session.
    virtual QCoro::Task<std::expected<void, AgentAdapterError>> send(QString text, AgentSession session) = 0;
};
