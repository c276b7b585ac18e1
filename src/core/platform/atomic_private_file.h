#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

// Files that hold what a peer sent (ledgers, journals): owner-only (0600) in an
// owner-only folder (0700), always replaced whole so a reader sees either the
// old or the new content.
namespace AtomicPrivateFile {

enum class Error {
    missing,       // no file at the path (reading only)
    unreadable,    // the file exists but cannot be read
    folderNotMade, // the folder (or a missing parent) cannot be created or made private, or
                   // OwnerOnly::makeFolder refuses it
    notWritten,    // the temporary file cannot be created, written or synced
    notReplaced,   // the temporary file cannot be moved over the old file
};

// Creates the folder and any missing parents (0700), and makes the folder itself 0700; a
// link is taken as OwnerOnly::makeFolder takes it.
std::expected<void, Error> makePrivateFolder(const QString &folder);
// Writes the bytes to a temporary file beside the path, syncs it, renames it over
// the path and syncs the folder. The folder is made private first.
std::expected<void, Error> write(const QString &path, const QByteArray &bytes);
std::expected<QByteArray, Error> read(const QString &path);

} // namespace AtomicPrivateFile
