/*
 * Tells whether a path can be run as a program, and builds the paths a PATH value gives for a name
 * without checking that they exist.
 */
#include "platform/executable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ExecutableFile {

bool isExecutable(const QString &path) {
    // Folders can pass access() with X_OK too, hence the file test.
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

QStringList inPathEntries(const QString &name, const QString &pathVariable) {
    QStringList paths;
    for (const QString &entry : pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1Char('/'))) {
            paths.append(QDir(entry).filePath(name));
        }
    }
    return paths;
}

} // namespace ExecutableFile
