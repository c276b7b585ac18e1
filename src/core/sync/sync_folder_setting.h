#pragma once

#include <QString>

// The folder the cloud-database layer keeps its records in, which a file-sync tool
// carries between machines. Kept in the user defaults; the settings window picks it.
namespace SyncFolderSetting {

// "Pebblewright.syncFolder"
QString key();
// ~/Sync/Pebblewright
QString defaultPath();
// The stored folder, or the default when none is stored.
QString current();

} // namespace SyncFolderSetting
