#pragma once

#include <QString>

#include <expected>

// Keeps the user's texts from the other accounts of the machine whatever the umask:
// folders 0700, files 0600, and a mode loosened by hand set back. A folder the user moved
// elsewhere and linked back (a dotfile manager, another disk) still works: the user's own
// link to the user's own folder is used; a link or folder of another account is not.
namespace OwnerOnly {

enum class FolderError {
    notMade,      // it cannot be created, or something other than a folder is in its place
    danglingLink, // a link to nothing
    otherOwner,   // the folder, or a link on the way to it, belongs to another account
};

// Creates the folder and any missing parents (0700), then checks the folder by the rule
// above. A refusal is also written to standard error, naming the path, once per path and
// reason, so a store, ledger or journal that is not written is never silent.
std::expected<void, FolderError> makeFolder(const QString &folder);
// Sets a folder that group or others may use back to 0700; nothing at the path is fine.
// False when the mode cannot be changed.
bool tightenFolder(const QString &folder);
// Creates an empty file (0600) unless something is already at the path. False when it
// cannot be created.
bool createFile(const QString &path);
// Sets a file that group or others may use back to 0600; nothing at the path is fine.
// False when the mode cannot be changed.
bool tightenFile(const QString &path);

} // namespace OwnerOnly
