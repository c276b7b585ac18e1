#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The [Desktop Entry] group of a .desktop file, as far as starting it goes.
struct DesktopEntry {
    QString name;
    QString exec;
    // The program whose presence says the application is installed; empty: none named.
    QString tryExec;
    QString workingDirectory;
    bool hidden = false;
    bool isApplication = false;

    bool operator==(const DesktopEntry &) const = default;

    static std::optional<DesktopEntry> read(const QString &filePath);
    // The Exec line split into program and arguments with its quoting rules;
    // field codes (%f, %U, …) are dropped, %c becomes the name, %% a percent sign.
    // None for a malformed line (an unclosed quote) or an empty command.
    std::optional<QStringList> command(const QString &filePath = {}) const;
    // Whether the TryExec program is there: an absolute path must be an executable file,
    // a bare name is looked up in the absolute PATH entries. True when no TryExec is given.
    bool tryExecFound() const;

    // The file of the first identifier ("cursor" or "cursor.desktop") that names a startable,
    // visible application whose TryExec program is there (an entry left behind by an
    // uninstall is not an installed application), looked up in `applicationFolders` in order: the first
    // folder holding an identifier's file decides for that identifier.
    static std::optional<QString> locate(const QStringList &identifiers,
                                         const QStringList &applicationFolders);
};
