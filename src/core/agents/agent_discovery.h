#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

// One coding agent found on this machine.
struct AgentRecord {
    enum class Kind { cli, app };
    enum class Capability { detect, session, chat, drive };

    QString id;
    QString displayName;
    Kind kind = Kind::cli;
    QString executablePath;
    std::optional<QString> version;
    std::optional<QString> configDirectory;
    std::set<Capability> capabilities;

    bool hasCapability(Capability capability) const { return capabilities.contains(capability); }
    bool operator==(const AgentRecord &) const = default;
};

// Finds the installed coding agents. For now the catalog holds the two command-line
// agents the first run can hand ideas to (Codex and Claude Code), looked up on PATH.
namespace AgentDiscovery {

// Blocks for up to `versionTimeout` seconds per agent found while it asks for its version.
// Never fails: nothing found gives an empty list. Command-line agents come first, then by
// display name. `searchPath` replaces $PATH (tests); the home folder is $HOME.
std::vector<AgentRecord> scan(double versionTimeout, const std::optional<QStringList> &searchPath = {});

// First non-empty line of `program --version` (stdout and stderr together), trimmed of spaces
// and cut to 60 characters; none when the program prints nothing usable or cannot start.
std::optional<QString> readVersion(const QString &program, double timeout);

} // namespace AgentDiscovery
