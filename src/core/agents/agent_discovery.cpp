/*
 * Finds the coding agents installed on this machine and describes each as an AgentRecord. A Places
 * value holds the folders and environment settings that the search depends on; catalog() turns it
 * into entries, foundPath() tests each entry against the file system, and scan() adds version,
 * configuration folder and capabilities before sorting. locate() uses the same catalog and the
 * same path search for a single agent, so both give the same path for the same Places. Nothing is
 * cached, so every call looks at the disk again.
 */
#include "agents/agent_discovery.h"

#include "agents/direct_run.h"
#include "codex/codex_bridge.h"
#include "platform/app_paths.h"
#include "platform/desktop_entry.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

using Capability = AgentRecord::Capability;
using Kind = AgentRecord::Kind;

// The two capability sets the catalog hands out. An agent with detectOnly is listed, but without
// the session, chat and drive capabilities.
const std::set<Capability> drivable{Capability::detect, Capability::session, Capability::chat,
                                    Capability::drive};
const std::set<Capability> detectOnly{Capability::detect};

// The listed places of a command-line program, then the Linux places of the same program.
QStringList programPlaces(const QStringList &listed, const QString &command,
                          const AgentDiscovery::Places &places) {
    // Order matters, because the first existing candidate wins: the listed places come before the
    // added ones. Duplicates are dropped by their unexpanded text. For opencode,
    // "~/.local/bin/opencode" is already listed, so only the /usr/local/bin and /usr/bin places
    // and npm's are added.
    QStringList candidates = listed;
    QStringList linuxPlaces{QStringLiteral("~/.local/bin/") + command,
                            QStringLiteral("/usr/local/bin/") + command,
                            QStringLiteral("/usr/bin/") + command};
    if (places.npmPrefix) {
        linuxPlaces.append(QDir(*places.npmPrefix).filePath(QStringLiteral("bin/") + command));
    }
    for (const QString &place : linuxPlaces) {
        if (!candidates.contains(place)) {
            candidates.append(place);
        }
    }
    return candidates;
}

// With an empty command the candidates stay empty, which foundPath() takes as the sign to look for
// the configuration folder instead.
AgentDiscovery::Entry cliEntry(const QString &id, const QString &displayName, const QString &command,
                               const QStringList &listed, const QStringList &configDirectories,
                               const std::set<Capability> &capabilities,
                               const AgentDiscovery::Places &places) {
    AgentDiscovery::Entry entry;
    entry.id = id;
    entry.displayName = displayName;
    entry.kind = Kind::cli;
    // An agent known by its folder alone has no program to look for.
    if (!command.isEmpty()) {
        entry.candidates = programPlaces(listed, command, places);
    }
    entry.configDirectories = configDirectories;
    entry.capabilities = capabilities;
    return entry;
}

bool isWithin(const QString &path, const QString &folder) {
    // The added slash keeps "/home/a/.npm-global" from counting as inside "/home/a/.npm". An empty
    // folder contains nothing; without that test every absolute path would start with "" + "/".
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// "~" expands to the home folder, an absolute path is put under the system root; npm's
// folder and Codex's are taken as the environment names them.
QString expanded(const QString &path, const AgentDiscovery::Places &places) {
    if (path == QLatin1String("~")) {
        return places.home;
    }
    if (path.startsWith(QLatin1String("~/"))) {
        // Cuts off "~/", leaving a relative path; filePath() would return an absolute one
        // unchanged, without the home folder.
        return QDir(places.home).filePath(path.mid(2));
    }
    // Must precede the system root step, which would otherwise move these folders too. With the
    // root "/tmp/root", "/usr/bin/pi" becomes "/tmp/root/usr/bin/pi", while a path under npm's
    // prefix stays as it is.
    if ((places.npmPrefix && isWithin(path, *places.npmPrefix)) || isWithin(path, places.codexHome)) {
        return path;
    }
    return places.systemRoot.isEmpty() ? path : places.systemRoot + path;
}

// Codex and Claude Code are found the way the parts that start them find them (the bridge,
// the adapters), PATH included, so that the agent listed is the program they start.
AgentDiscovery::Entry lookedUpEntry(const QString &id, const QString &displayName, const QString &program,
                                    const QString &configDirectory, const AgentDiscovery::Places &places) {
    AgentDiscovery::Entry entry;
    entry.id = id;
    entry.displayName = displayName;
    entry.kind = Kind::cli;
    const ProgramLookup lookup = ProgramLookup::forPlaces(program, places.home, places.npmPrefix,
                                                          places.pathVariable, places.systemRoot);
    // The lookup is captured by value, so the entry does not depend on `places` staying alive. The
    // search itself runs when foundPath() calls this, not while the catalog is built.
    entry.sharedLookup = [lookup] { return lookup.find(); };
    entry.configDirectories = {configDirectory};
    entry.capabilities = drivable;
    return entry;
}

// The first of the paths, expanded, that the test accepts.
template <typename Accepts>
std::optional<QString> firstPath(const QStringList &paths, const AgentDiscovery::Places &places,
                                 Accepts accepts) {
    // Returns the expanded path rather than the listed one, so callers can use it directly.
    for (const QString &path : paths) {
        const QString full = expanded(path, places);
        if (accepts(full)) {
            return full;
        }
    }
    return std::nullopt;
}

std::optional<QString> firstExisting(const QStringList &paths, const AgentDiscovery::Places &places) {
    return firstPath(paths, places, [](const QString &path) { return QFileInfo::exists(path); });
}

bool isSpaceSeparatorOrTab(QChar c) {
    // A tab is a control character, not a space separator, so it needs its own test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedSpaces(const QString &line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceSeparatorOrTab(line.at(start))) {
        ++start;
    }
    // The end > start condition stops a line made only of spaces from being read past its
    // beginning; such a line comes out empty.
    while (end > start && isSpaceSeparatorOrTab(line.at(end - 1))) {
        --end;
    }
    return line.mid(start, end - start);
}

// A short wait after the terminate request and for a pipe that something else still holds.
constexpr double probeGrace = 0.2;

} // namespace

namespace AgentDiscovery {

Places Places::current() {
    Places places;
    // Set first, because npm's prefix and Codex's folder are worked out from it.
    places.home = AppPaths::home();
    places.npmPrefix = AppPaths::npmPrefix(places.home);
    // An unset PATH leaves pathVariable at its default, so it is not overwritten with the empty
    // string that qEnvironmentVariable() returns in that case.
    if (qEnvironmentVariableIsSet("PATH")) {
        places.pathVariable = qEnvironmentVariable("PATH");
    }
    places.codexHome = AppPaths::codexHome(places.home);
    places.applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    return places;
}

// Built anew on each call, since the candidates and lookups depend on `places`. The id is what
// locate() matches, and it can differ from the command: "antigravity" is started as "agy". The
// order here does not decide the order of scan()'s result, except between records of the same kind
// and name.
std::vector<Entry> catalog(const Places &places) {
    // The app entries are filled in by position: id, name, kind, candidate paths, desktop entry
    // names, configuration folders, capabilities. Changing the order of Entry's fields means
    // changing these too. They set no sharedLookup, so foundPath() goes through their paths and
    // desktop entries.
    return {
        lookedUpEntry(QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("codex"),
                      places.codexHome.isEmpty() ? QStringLiteral("~/.codex") : places.codexHome, places),
        lookedUpEntry(QStringLiteral("claude"), QStringLiteral("Claude Code"), QStringLiteral("claude"),
                      QStringLiteral("~/.claude"), places),
        // Known by its folder alone: the host counts as present when the folder exists.
        cliEntry(QStringLiteral("zorn"), QStringLiteral("Zorn"), QString(), {},
                 {QStringLiteral("~/.brisklet")}, drivable, places),
        cliEntry(QStringLiteral("opencode"), QStringLiteral("OpenCode"), QStringLiteral("opencode"),
                 {QStringLiteral("/opt/homebrew/bin/opencode"), QStringLiteral("~/.local/bin/opencode")},
                 {QStringLiteral("~/.config/opencode")}, detectOnly, places),
        cliEntry(QStringLiteral("hermes"), QStringLiteral("Hermes"), QStringLiteral("hermes"),
                 {QStringLiteral("~/.local/bin/hermes"), QStringLiteral("/opt/homebrew/bin/hermes")},
                 {QStringLiteral("~/.hermes")}, detectOnly, places),
        cliEntry(QStringLiteral("pi"), QStringLiteral("Pi"), QStringLiteral("pi"),
                 {QStringLiteral("/opt/homebrew/bin/pi"), QStringLiteral("~/.local/bin/pi")},
                 {QStringLiteral("~/.pi")}, detectOnly, places),
        cliEntry(QStringLiteral("grok"), QStringLiteral("Grok"), QStringLiteral("grok"),
                 {QStringLiteral("~/.grok/bin/grok"), QStringLiteral("/opt/homebrew/bin/grok")},
                 {QStringLiteral("~/.grok")}, detectOnly, places),
        cliEntry(QStringLiteral("antigravity"), QStringLiteral("Antigravity"), QStringLiteral("agy"),
                 {QStringLiteral("~/.local/bin/agy"), QStringLiteral("/opt/homebrew/bin/agy")}, {},
                 detectOnly, places),
        {QStringLiteral("claude-app"),
         QStringLiteral("Claude Desktop"),
         Kind::app,
         {QStringLiteral("/Applications/Claude.app"), QStringLiteral("/opt/Claude"),
          QStringLiteral("/usr/lib/claude-desktop"), QStringLiteral("/usr/share/claude-desktop")},
         {QStringLiteral("claude-desktop"), QStringLiteral("Claude"), QStringLiteral("claude")},
         {QStringLiteral("~/Library/Application Support/Claude"), QStringLiteral("~/.config/Claude")},
         detectOnly},
        {QStringLiteral("opencode-app"),
         QStringLiteral("OpenCode 桌面端"),
         Kind::app,
         {QStringLiteral("/Applications/OpenCode.app"), QStringLiteral("/opt/OpenCode"),
          QStringLiteral("/usr/lib/OpenCode"), QStringLiteral("/usr/share/opencode-desktop")},
         {QStringLiteral("opencode-desktop"), QStringLiteral("OpenCode"),
          QStringLiteral("ai.opencode.desktop")},
         {},
         detectOnly},
        {QStringLiteral("cursor"),
         QStringLiteral("Cursor"),
         Kind::app,
         {QStringLiteral("/Applications/Cursor.app"), QStringLiteral("/opt/Cursor"),
          QStringLiteral("/opt/cursor"), QStringLiteral("/usr/share/cursor")},
         {QStringLiteral("cursor"), QStringLiteral("Cursor")},
         {QStringLiteral("~/.cursor"), QStringLiteral("~/.config/Cursor")},
         detectOnly},
    };
}

// Runs the program with --version and takes the first line that is not a Codex warning. A failed
// run, output that is not valid UTF-8 and a blank first line all give nullopt, so the caller
// cannot tell them apart.
std::optional<QString> readVersion(const QString &program, double timeout) {
    DirectRunRequest request;
    request.program = program;
    request.arguments = {QStringLiteral("--version")};
    request.timeout = timeout;
    request.grace = probeGrace;
    request.outputCap = 64 * 1024;
    const auto run = runDirect(request);
    if (!run) {
        return std::nullopt;
    }
    // Stateless makes a character cut off at the end of the output an error instead of something
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type matters: decode() returns a lazy object and the decoding happens on
    // conversion, so with `auto` the hasError() below would be asked too early.
    const QString text = decoder.decode(run->output);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    // Skips lines that are completely empty, but not lines of spaces: "\n1.2.3" gives "1.2.3",
    // while "  \n1.2.3" gives nullopt.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (CodexBridge::isCodexWarningLine(line)) {
            continue;
        }
        // Only the first remaining line counts, even when it is blank.
        const QString version = trimmedSpaces(line);
        if (version.isEmpty()) {
            return std::nullopt;
        }
        return Text::prefixCharacters(version, 60);
    }
    return std::nullopt;
}

namespace {

std::optional<QString> foundPath(const Entry &entry, const Places &places) {
    // The shared lookup's answer is final, even when it finds nothing: a leftover "~/.codex"
    // folder without the program does not make Codex count as installed.
    if (entry.sharedLookup) {
        return entry.sharedLookup();
    }
    std::optional<QString> found = firstExisting(entry.candidates, places);
    // Desktop entries are the second choice, for apps installed outside the listed paths.
    if (!found && !entry.desktopEntries.isEmpty()) {
        found = DesktopEntry::locate(entry.desktopEntries, places.applicationFolders);
    }
    // The folder counts only for an entry that names neither a program nor a desktop entry. For
    // the others, a configuration folder can remain after the program is removed and proves
    // nothing.
    if (!found && entry.candidates.isEmpty() && entry.desktopEntries.isEmpty()) {
        found = firstExisting(entry.configDirectories, places);
    }
    return found;
}

} // namespace

// An unknown id and an agent that is not installed both give nullopt. No version is read, so this
// avoids the wait that scan() can have.
std::optional<QString> locate(const QString &agentID, const Places &places) {
    for (const Entry &entry : catalog(places)) {
        if (entry.id == agentID) {
            return foundPath(entry, places);
        }
    }
    return std::nullopt;
}

std::vector<AgentRecord> scan(double versionTimeout) {
    return scan(versionTimeout, Places::current());
}

std::vector<AgentRecord> scan(double versionTimeout, const Places &places) {
    std::vector<AgentRecord> records;
    for (const Entry &entry : catalog(places)) {
        const std::optional<QString> found = foundPath(entry, places);
        if (!found) {
            continue;
        }
        AgentRecord record;
        record.id = entry.id;
        record.displayName = entry.displayName;
        record.kind = entry.kind;
        record.executablePath = *found;
        // Only command-line agents are asked, as an app's path may be a folder such as
        // "/opt/Cursor". The programs run one after the other, so their waits add up. An agent
        // whose version cannot be read is still listed.
        if (entry.kind == Kind::cli) {
            record.version = readVersion(*found, versionTimeout);
        }
        // Optional information: an agent without an existing folder stays in the list, with this
        // left unset.
        record.configDirectory = firstExisting(entry.configDirectories, places);
        record.capabilities = entry.capabilities;
        records.push_back(std::move(record));
    }
    // Command-line agents come first, then apps, each group by name: "Claude Code" and "Codex"
    // stand before "Claude Desktop" and "Cursor". The kind test gives a consistent order for the
    // two kinds used in the catalog; with a third, two different kinds that are not cli would
    // compare as equal whatever their names, which breaks the ordering the sort relies on.
    std::stable_sort(records.begin(), records.end(), [](const AgentRecord &a, const AgentRecord &b) {
        if (a.kind != b.kind) {
            return a.kind == Kind::cli;
        }
        return Text::scalarLess(a.displayName, b.displayName);
    });
    return records;
}

} // namespace AgentDiscovery
