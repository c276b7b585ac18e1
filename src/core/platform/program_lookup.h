#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one search for an agent's program (`codex`, `claude`). The Codex bridge, the agent
// adapters and agent discovery all use it, so the program one of them finds is the one the
// others start. The order: the fixed locations, then the program in each absolute PATH
// entry (where a Node version manager such as nvm or volta puts it), then the places a user
// install puts it that a desktop session's PATH often lacks (npm's user prefix is usually
// added to PATH in a shell start-up file only).
struct ProgramLookup {
    QString program;
    QStringList fixedLocations;
    // The PATH value; relative entries are skipped, so nothing is run from the current folder.
    std::optional<QString> pathVariable;
    QStringList userLocations;

    // "/opt/homebrew/bin/<program>", "/usr/local/bin/<program>".
    static QStringList defaultFixedLocations(const QString &program);
    // The fixed locations, `pathVariable` as PATH, then ~/.local/bin/<program>,
    // /usr/bin/<program> and "bin/<program>" under npm's prefix when there is one.
    // `systemRoot` goes in front of the system paths (empty in real use); the home and npm's
    // prefix are taken as given.
    static ProgramLookup forPlaces(const QString &program, const QString &home,
                                   const std::optional<QString> &npmPrefix,
                                   const std::optional<QString> &pathVariable,
                                   const QString &systemRoot = {});
    // The process as it is now: the home folder, NPM_CONFIG_PREFIX and PATH.
    static ProgramLookup current(const QString &program);

    // Every place in search order; duplicates are kept.
    QStringList candidates() const;
    // The absolute path of the first candidate that is an executable file.
    std::optional<QString> find() const;
};
