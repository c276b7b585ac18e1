/*
 * Builds an ordered list of places where a program may be and picks the first that can be run.
 * forPlaces() fills the lists from the values it is given, current() supplies those from the
 * running process, and find() walks what candidates() puts together. The disk is looked at only in
 * find(), so each call sees the files as they are then.
 */
#include "platform/program_lookup.h"

#include "platform/app_paths.h"
#include "platform/executable_file.h"

#include <QDir>
#include <QFileInfo>

QStringList ProgramLookup::defaultFixedLocations(const QString &program) {
    return {QStringLiteral("/opt/homebrew/bin/") + program, QStringLiteral("/usr/local/bin/") + program};
}

ProgramLookup ProgramLookup::forPlaces(const QString &program, const QString &home,
                                       const std::optional<QString> &npmPrefix,
                                       const std::optional<QString> &pathVariable,
                                       const QString &systemRoot) {
    ProgramLookup lookup;
    lookup.program = program;
    for (const QString &location : defaultFixedLocations(program)) {
        // Plain joining, as each location starts with a slash: "/tmp/root" and
        // "/usr/local/bin/tool" give "/tmp/root/usr/local/bin/tool".
        lookup.fixedLocations.append(systemRoot + location);
    }
    lookup.pathVariable = pathVariable;
    lookup.userLocations = {QDir(home).filePath(QStringLiteral(".local/bin/") + program),
                            systemRoot + QStringLiteral("/usr/bin/") + program};
    if (npmPrefix) {
        lookup.userLocations.append(QDir(*npmPrefix).filePath(QStringLiteral("bin/") + program));
    }
    return lookup;
}

ProgramLookup ProgramLookup::current(const QString &program) {
    const QString home = AppPaths::home();
    // An unset PATH stays apart from an empty one, though both add no candidates.
    const std::optional<QString> path =
        qEnvironmentVariableIsSet("PATH") ? std::optional(qEnvironmentVariable("PATH")) : std::nullopt;
    return forPlaces(program, home, AppPaths::npmPrefix(home), path);
}

QStringList ProgramLookup::candidates() const {
    // The order decides which copy runs when several are installed.
    QStringList candidates = fixedLocations;
    if (pathVariable) {
        candidates.append(ExecutableFile::inPathEntries(program, *pathVariable));
    }
    candidates.append(userLocations);
    return candidates;
}

std::optional<QString> ProgramLookup::find() const {
    for (const QString &candidate : candidates()) {
        if (ExecutableFile::isExecutable(candidate)) {
            // Made absolute so that a later change of the current folder cannot alter what the
            // path means; links are not resolved.
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return std::nullopt;
}
