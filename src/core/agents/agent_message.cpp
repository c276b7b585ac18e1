/*
 * Spells message roles as texts, reads them back by trying rawValue on each role, and hashes
 * messages over all the fields equality compares.
 */
#include "agents/agent_message.h"

#include "store/value_hash.h"

QString rawValue(AgentMessage::Role role) {
    switch (role) {
    case AgentMessage::Role::user:
        return QStringLiteral("user");
    case AgentMessage::Role::assistant:
        return QStringLiteral("assistant");
    case AgentMessage::Role::tool:
        return QStringLiteral("tool");
    case AgentMessage::Role::system:
        return QStringLiteral("system");
    }
    return {};
}

std::optional<AgentMessage::Role> agentMessageRoleFromRawValue(const QString &text) {
    // A role missing from this list would never read back; the comparison is exact, so "User"
    // gives none.
    for (const auto role : {AgentMessage::Role::user, AgentMessage::Role::assistant, AgentMessage::Role::tool,
                            AgentMessage::Role::system}) {
        if (rawValue(role) == text) {
            return role;
        }
    }
    return std::nullopt;
}

size_t qHash(const AgentMessage &message, size_t seed) {
    seed = qHash(message.id, seed);
    seed = qHash(static_cast<int>(message.role), seed);
    seed = qHash(message.text, seed);
    if (message.timestamp) {
        return ValueHash::date(*message.timestamp, seed ^ 0x9e3779b9U);
    }
    // Mixes in a fixed number where there is no time to hash.
    return qHash(0x5eedU, seed);
}
