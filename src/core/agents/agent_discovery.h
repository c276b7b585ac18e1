#pragma once

#include "agents/agent_record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Finds the installed coding agents from a fixed catalog of eleven. Synchronous:
// it looks at the disk and starts each command-line agent found with "--version",
// one after another, so the views call it off the main thread.
namespace AgentDiscovery {

// Where the catalog's paths are looked for.
struct Places {
    // Expands a leading "~".
    QString home;
    // Put in front of every absolute system path ("/usr/bin/…", "/opt/…"); empty in real use.
    QString systemRoot;
    // npm's global prefix when NPM_CONFIG_PREFIX names one; its "bin" folder is searched.
    std::optional<QString> npmPrefix;
    // PATH, searched for Codex and Claude Code (as the parts that start them search it);
    // none: not searched.
    std::optional<QString> pathVariable;
    // Codex's own folder ($CODEX_HOME, else ~/.codex); empty: ~/.codex.
    QString codexHome;
    // Folders holding .desktop files, in search order.
    QStringList applicationFolders;

    // The user's home, the real file system, the environment's npm prefix, PATH, Codex's
    // folder and the XDG data folders.
    static Places current();
};

// One catalog row with its paths as written ("~" not yet expanded, system paths unprefixed).
struct Entry {
    QString id;
    QString displayName;
    AgentRecord::Kind kind = AgentRecord::Kind::cli;
    QStringList candidates;
    // Desktop applications: .desktop identifiers looked up in the application folders
    // after the candidates.
    QStringList desktopEntries;
    QStringList configDirectories;
    std::set<AgentRecord::Capability> capabilities;
    // Set where the program is found by the search shared with the parts that start it
    // (Codex, Claude Code) instead of by `candidates`: an executable file, not any existing path.
    std::function<std::optional<QString>()> sharedLookup = {};
};

// The catalog in its fixed order, as found with `places` (npm's folder depends on it).
std::vector<Entry> catalog(const Places &places);

// One record per agent found: command-line agents first, then by display name.
// `versionTimeout` bounds each version probe (callers pass 1.5).
std::vector<AgentRecord> scan(double versionTimeout);
std::vector<AgentRecord> scan(double versionTimeout, const Places &places);

// Where the agent's program (or application, or folder) is, without starting anything.
std::optional<QString> locate(const QString &agentID, const Places &places = Places::current());

// First usable line of `program --version` (standard output and error together), trimmed
// of spaces and cut to 60 characters; none when the program prints nothing usable or
// cannot start. Codex's own start-up warnings are not taken for a version.
std::optional<QString> readVersion(const QString &program, double timeout);

} // namespace AgentDiscovery
