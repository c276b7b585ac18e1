#pragma once

#include "agents/agent_adapter.h"
#include "agents/zorn/zorn_bridge_client.h"

#include <memory>

// The Zorn agent host as an agent: its recent top-level sessions from the host's
// files, marked with the approvals waiting in them, plus sessions known only from
// waiting approvals; messages go in through the bridge. Transcripts are not read.
//
// Listing needs a usable bridge token. File reads run on a worker thread; the
// bridge requests run on the caller's thread, which they do not block.
class ZornAgentAdapter : public AgentAdapter {
public:
    // The host's files are looked up under `homePath`, the user's home folder when empty.
    explicit ZornAgentAdapter(std::shared_ptr<ZornBridgeClient> client, const QString &homePath = QString());

    const std::shared_ptr<ZornBridgeClient> &client() const { return m_client; }

    QString agentID() const override;
    QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> listSessions(int limit) override;
    // Always `unsupported`: the host's transcripts are not read here.
    QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(AgentSession session,
                                                                                int limit) override;
    // One message into the session through the bridge, without images. A bridge
    // failure is `malformed` with the failure's description.
    QCoro::Task<std::expected<void, AgentAdapterError>> send(QString text, AgentSession session) override;

private:
    std::shared_ptr<ZornBridgeClient> m_client;
    QString m_homePath;
};
