#pragma once

#include "agents/agent_adapter.h"
#include "agents/agent_record.h"
#include "support/test_agent.h"

#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>

// An agent adapter whose calls the test answers by hand, in any order, or at once from
// the answers set beforehand. Answering resumes the caller inside the answering call.
class ControlledAgentAdapter : public AgentAdapter {
public:
    using SessionsResult = std::expected<QList<AgentSession>, AgentAdapterError>;
    using MessagesResult = std::expected<QList<AgentMessage>, AgentAdapterError>;
    using SendResult = std::expected<void, AgentAdapterError>;

    template <typename T> struct Call {
        int limit = 0;
        AgentSession session;
        QString text;
        std::optional<T> result;
        std::coroutine_handle<> waiter;

        bool answered() const { return result.has_value(); }
        void answer(T value) {
            result = std::move(value);
            if (waiter) {
                std::exchange(waiter, nullptr).resume();
            }
        }
    };

    explicit ControlledAgentAdapter(QString agentID);

    QString agentID() const override { return m_agentID; }
    QCoro::Task<SessionsResult> listSessions(int limit) override;
    QCoro::Task<MessagesResult> messages(AgentSession session, int limit) override;
    QCoro::Task<SendResult> send(QString text, AgentSession session) override;

    // Answers given at once; without one a call waits for the test.
    void answerListingsWith(std::optional<SessionsResult> result) { m_listing = std::move(result); }
    // By session id; a session without an entry waits.
    void answerMessagesWith(const QString &sessionID, MessagesResult result) {
        m_messages.insert(sessionID, std::move(result));
    }
    void answerSendsWith(std::optional<SendResult> result) { m_send = std::move(result); }

    QList<std::shared_ptr<Call<SessionsResult>>> listCalls;
    QList<std::shared_ptr<Call<MessagesResult>>> messageCalls;
    QList<std::shared_ptr<Call<SendResult>>> sendCalls;

private:
    QString m_agentID;
    std::optional<SessionsResult> m_listing;
    QHash<QString, MessagesResult> m_messages;
    std::optional<SendResult> m_send;
};

// Waits for a call to be answered.
template <typename T> struct CallAwaiter {
    std::shared_ptr<ControlledAgentAdapter::Call<T>> call;
    bool await_ready() const noexcept { return call->answered(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
    T await_resume() { return *call->result; }
};

// Test values.
AgentSession testSession(const QString &agentID, const QString &id, const QString &title,
                         std::optional<QString> projectPath = std::nullopt, int minutesAgo = 5);
AgentMessage testMessage(const QString &id, AgentMessage::Role role, const QString &text);
