#pragma once

#include <QString>
#include <QStringList>

// Finding programs the way a shell would, minus the current folder.
namespace ExecutableFile {

// A regular file (links followed) this process may run.
bool isExecutable(const QString &path);
// `name` in each absolute entry of a PATH value, in order. Relative entries ("." and the
// like) are skipped: they would run whatever lies in the current folder.
QStringList inPathEntries(const QString &name, const QString &pathVariable);

} // namespace ExecutableFile
