#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one search for the `codex` program. The Codex bridge, the agents' Codex adapter
// and agent discovery all use it, so the program one of them finds is the one the
// others start. The order: the fixed locations, then "codex" in each absolute PATH
// entry, then the places a user install puts it that a desktop session's PATH often
// lacks (npm's user prefix is usually added to PATH in a shell start-up file only).
struct CodexExecutableLookup {
    QStringList fixedLocations;
    // The PATH value; relative entries are skipped, so nothing is run from the current folder.
    std::optional<QString> pathVariable;
    QStringList userLocations;

    // "/opt/homebrew/bin/codex", "/usr/local/bin/codex".
    static QStringList defaultFixedLocations();
    // The fixed locations, `pathVariable` as PATH, then ~/.local/bin/codex, /usr/bin/codex and
    // "bin/codex" under npm's prefix when there is one. `systemRoot` goes in front of the
    // system paths (empty in real use); the home and npm's prefix are taken as given.
    static CodexExecutableLookup forPlaces(const QString &home, const std::optional<QString> &npmPrefix,
                                           const std::optional<QString> &pathVariable,
                                           const QString &systemRoot = {});
    // The process as it is now: the home folder, NPM_CONFIG_PREFIX and PATH.
    static CodexExecutableLookup current();

    // Every place in search order; duplicates are kept.
    QStringList candidates() const;
    // The absolute path of the first candidate that is an executable file.
    std::optional<QString> find() const;
};
