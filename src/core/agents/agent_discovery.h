#pragma once

#include "agents/agent_record.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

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
