#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString home()
{
    return QDir::homePath();
}

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pebblewright");
}

QString runtime()
{
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtimeDir.isEmpty() ? QDir::tempPath() : runtimeDir;
}

} // namespace AppPaths
