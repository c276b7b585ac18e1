/*
 * Works out folder paths from the environment and Qt's standard locations, creating and caching
 * nothing.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString home() {
    return QDir::homePath();
}

QString codexHome(const QString &home) {
    const QString configured = qEnvironmentVariable("CODEX_HOME");
    if (!configured.isEmpty()) {
        // A relative value is resolved against the working directory: "x" in /tmp gives /tmp/x.
        return QDir::cleanPath(QDir::current().absoluteFilePath(configured));
    }
    return QDir(home).filePath(QStringLiteral(".codex"));
}

std::optional<QString> npmPrefix(const QString &home) {
    QString prefix = qEnvironmentVariable("NPM_CONFIG_PREFIX");
    // With home /home/u, "~/.npm" becomes /home/u/.npm.
    if (prefix.startsWith(QLatin1String("~/"))) {
        prefix = QDir(home).filePath(prefix.mid(2));
    }
    // An unset variable gives an empty text, which is not absolute and ends here too.
    if (!QDir::isAbsolutePath(prefix)) {
        return std::nullopt;
    }
    return QDir::cleanPath(prefix);
}

QString applicationSupport() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Pebblewright");
}

QString runtime() {
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtimeDir.isEmpty() ? QDir::tempPath() : runtimeDir;
}

} // namespace AppPaths
