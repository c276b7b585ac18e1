/*
 * Lets a test decide when and how an agent's listing, message and send calls finish. Each call
 * stores its arguments in a shared record and appends it to a public list, then either takes a
 * preset answer or suspends until the test answers that record. The test and the suspended
 * coroutine share the record, so presets must be in place before the call.
 */
#include "controlled_agent_adapter.h"

ControlledAgentAdapter::ControlledAgentAdapter(QString agentID)
    : m_agentID(std::move(agentID)) {}

QCoro::Task<ControlledAgentAdapter::SessionsResult> ControlledAgentAdapter::listSessions(int limit) {
    auto call = std::make_shared<Call<SessionsResult>>();
    call->limit = limit;
    // Recorded before any answer is looked up, so calls answered at once are listed too.
    listCalls.append(call);
    if (m_listing) {
        // A copy, so the preset also serves later listings; the awaiter then finds a result and
        // never suspends.
        call->result = m_listing;
    }
    // A named awaiter: GCC 12 mishandles temporaries inside a co_await expression.
    CallAwaiter<SessionsResult> awaiter{call};
    co_return co_await awaiter;
}

QCoro::Task<ControlledAgentAdapter::MessagesResult> ControlledAgentAdapter::messages(AgentSession session,
                                                                                     int limit) {
    auto call = std::make_shared<Call<MessagesResult>>();
    call->limit = limit;
    call->session = session;
    messageCalls.append(call);
    // Only the session's id is matched, not its agent.
    if (const auto found = m_messages.constFind(session.id); found != m_messages.constEnd()) {
        call->result = *found;
    }
    // A named awaiter: GCC 12 mishandles temporaries inside a co_await expression.
    CallAwaiter<MessagesResult> awaiter{call};
    co_return co_await awaiter;
}

QCoro::Task<ControlledAgentAdapter::SendResult> ControlledAgentAdapter::send(QString text,
                                                                             AgentSession session) {
    auto call = std::make_shared<Call<SendResult>>();
    call->text = text;
    call->session = session;
    sendCalls.append(call);
    // Tests whether a preset exists, not whether it succeeded: a preset error is delivered as
    // well.
    if (m_send) {
        call->result = m_send;
    }
    // A named awaiter: GCC 12 mishandles temporaries inside a co_await expression.
    CallAwaiter<SendResult> awaiter{call};
    co_return co_await awaiter;
}

// A larger minutesAgo gives an older session: 30 puts updatedAt 1800 seconds before this call.
// Agent "codex" with id "c2" gets the locator "codex:c2".
AgentSession testSession(const QString &agentID, const QString &id, const QString &title,
                         std::optional<QString> projectPath, int minutesAgo) {
    return AgentSession{
        .id = id,
        .agentID = agentID,
        .title = title,
        .updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
        .projectPath = std::move(projectPath),
        .messageCount = std::nullopt,
        .locator = agentID + QLatin1Char(':') + id,
    };
}

AgentMessage testMessage(const QString &id, AgentMessage::Role role, const QString &text) {
    return AgentMessage{.id = id, .role = role, .text = text, .timestamp = std::nullopt};
}
