#pragma once

#include <QString>

#include <optional>
#include <set>

// One coding agent found on this machine.
struct AgentRecord {
    enum class Kind { cli, app };
    enum class Capability { detect, session, chat, drive };

    // The catalog identifier ("codex", "claude", "zorn", …).
    QString id;
    QString displayName;
    Kind kind = Kind::cli;
    // What was found: the program, the desktop entry or install folder, or the configuration
    // folder of an agent known by its folder alone.
    QString executablePath;
    // Command-line agents only: the first line the program printed for "--version".
    std::optional<QString> version;
    std::optional<QString> configDirectory;
    std::set<Capability> capabilities;

    bool hasCapability(Capability capability) const { return capabilities.contains(capability); }
    bool operator==(const AgentRecord &) const = default;
};

QString rawValue(AgentRecord::Kind kind);
QString rawValue(AgentRecord::Capability capability);
std::optional<AgentRecord::Kind> agentKindFromRawValue(const QString &text);
std::optional<AgentRecord::Capability> agentCapabilityFromRawValue(const QString &text);

size_t qHash(const AgentRecord &record, size_t seed = 0);
