#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One message of an agent's session.
struct AgentMessage {
    enum class Role { user, assistant, tool, system };

    // The message's identifier within its session.
    QString id;
    Role role = Role::user;
    QString text;
    // Absent when the agent's record carries no time.
    std::optional<QDateTime> timestamp;

    bool operator==(const AgentMessage &) const = default;
};

QString rawValue(AgentMessage::Role role);
std::optional<AgentMessage::Role> agentMessageRoleFromRawValue(const QString &text);

size_t qHash(const AgentMessage &message, size_t seed = 0);
