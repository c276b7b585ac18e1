#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One session (conversation) of a coding agent.
struct AgentSession {
    // The session's identifier as the agent knows it; unique within one agent only.
    QString id;
    // The agent (and adapter) that produced it; requests are routed by it.
    QString agentID;
    // Never empty.
    QString title;
    QDateTime updatedAt;
    std::optional<QString> projectPath;
    std::optional<qint64> messageCount;
    // The adapter's own handle for finding the session again, passed back unchanged.
    QString locator;

    bool operator==(const AgentSession &) const = default;
};

size_t qHash(const AgentSession &session, size_t seed = 0);
