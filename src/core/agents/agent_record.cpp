/*
 * Spells an agent's kind and capabilities as texts, reads them back, and hashes whole records. The
 * readers hold no table of their own: they compare the text with rawValue of each listed value, so
 * a spelling changed in rawValue changes in both directions.
 */
#include "agents/agent_record.h"

#include "store/value_hash.h"

#include <QHashFunctions>

QString rawValue(AgentRecord::Kind kind) {
    switch (kind) {
    case AgentRecord::Kind::cli:
        return QStringLiteral("cli");
    case AgentRecord::Kind::app:
        return QStringLiteral("app");
    }
    return {};
}

QString rawValue(AgentRecord::Capability capability) {
    switch (capability) {
    case AgentRecord::Capability::detect:
        return QStringLiteral("detect");
    case AgentRecord::Capability::session:
        return QStringLiteral("session");
    case AgentRecord::Capability::chat:
        return QStringLiteral("chat");
    case AgentRecord::Capability::drive:
        return QStringLiteral("drive");
    }
    return {};
}

std::optional<AgentRecord::Kind> agentKindFromRawValue(const QString &text) {
    for (const auto kind : {AgentRecord::Kind::cli, AgentRecord::Kind::app}) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<AgentRecord::Capability> agentCapabilityFromRawValue(const QString &text) {
    // A capability left out of this list would have a text but never be read back.
    for (const auto capability : {AgentRecord::Capability::detect, AgentRecord::Capability::session,
                                  AgentRecord::Capability::chat, AgentRecord::Capability::drive}) {
        if (rawValue(capability) == text) {
            return capability;
        }
    }
    return std::nullopt;
}

size_t qHash(const AgentRecord &record, size_t seed) {
    seed = qHash(record.id, seed);
    seed = qHash(record.displayName, seed);
    seed = qHash(static_cast<int>(record.kind), seed);
    seed = qHash(record.executablePath, seed);
    seed = ValueHash::optional(record.version, seed);
    seed = ValueHash::optional(record.configDirectory, seed);
    // The seed depends on order, and std::set iterates in ascending order, so equal sets hash
    // alike however they were filled; an empty set leaves the seed as it is.
    for (const auto capability : record.capabilities) {
        seed = qHash(static_cast<int>(capability), seed);
    }
    return seed;
}
