#pragma once

#include <QString>

// Keeps the user's texts from the other accounts of the machine whatever the umask:
// folders 0700, files 0600, and a mode loosened by hand set back. Links are followed,
// so a data folder the user moved elsewhere and linked back still works.
namespace OwnerOnly {

// Creates the folder and any missing parents (0700). False when there is no folder at the
// path afterwards.
bool makeFolder(const QString &folder);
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
