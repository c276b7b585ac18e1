/*
 * Looks the sync folder up in the user defaults on each call, treating an empty stored value like
 * a missing one and falling back to a path under the home folder.
 */
#include "sync/sync_folder_setting.h"

#include "platform/app_paths.h"
#include "platform/user_defaults.h"

#include <QDir>

namespace SyncFolderSetting {

QString key() {
    return QStringLiteral("Pebblewright.syncFolder");
}

QString defaultPath() {
    return QDir(AppPaths::home()).filePath(QStringLiteral("Sync/Pebblewright"));
}

QString current() {
    const auto stored = UserDefaults::standard().string(key());
    return stored && !stored->isEmpty() ? *stored : defaultPath();
}

} // namespace SyncFolderSetting
