#pragma once

#include "agents/agent_adapter.h"
#include "codex/codex_bridging.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Codex's tasks: listed and read through a short-lived `codex app-server` child of
// its own per request (newline-delimited JSON), sent to through the Codex bridge's
// queue. Independent of the bridge's own task listing: its own client, request ids
// and time-out.
class CodexAgentAdapter : public AgentAdapter {
public:
    using BridgeFactory = std::function<std::shared_ptr<CodexBridging>()>;

    static constexpr double defaultTimeout = 20.0;

    // Without a program, `codex` is looked up the way the Codex bridge looks it up, on
    // every request. Without a factory, each send makes the application's own bridge.
    explicit CodexAgentAdapter(std::optional<QString> executable = {}, double timeout = defaultTimeout,
                               BridgeFactory bridgeFactory = {});

    QString agentID() const override;

    QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> listSessions(int limit) override;
    QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(AgentSession session,
                                                                                int limit) override;
    QCoro::Task<std::expected<void, AgentAdapterError>> send(QString text, AgentSession session) override;

    // One app-server exchange; blocks for up to the time-out. The reply is the first
    // output line that decodes to an object whose "id" is the request's number.
    std::expected<QJsonObject, AgentAdapterError> call(const QString &method, int id,
                                                       const QJsonObject &params) const;

    // The initialize request, the initialized notification and the request, one line each.
    static std::optional<QByteArray> requestLines(const QString &method, int id, const QJsonObject &params);
    static QJsonObject threadListParams(int limit);
    static QJsonObject threadReadParams(const QString &threadID);
    static std::expected<QList<AgentSession>, AgentAdapterError> sessionsOfReply(const QJsonObject &reply);
    static std::expected<QList<AgentMessage>, AgentAdapterError> messagesOfReply(const QJsonObject &reply,
                                                                                 int limit);
    // A thread's preview as a title: tags and runs of white space become one space, trimmed,
    // at most 60 characters; "未命名会话" when nothing is left.
    static QString cleanPreview(const std::optional<QString> &preview);

private:
    std::optional<QString> m_executable;
    double m_timeout;
    BridgeFactory m_bridgeFactory;
};
