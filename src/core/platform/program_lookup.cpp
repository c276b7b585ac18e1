#include "codex/codex_executable_lookup.h"

#include "platform/app_paths.h"
#include "platform/executable_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString programName = QStringLiteral("codex");

} // namespace

QStringList CodexExecutableLookup::defaultFixedLocations() {
    return {QStringLiteral("/opt/homebrew/bin/codex"), QStringLiteral("/usr/local/bin/codex")};
}

CodexExecutableLookup CodexExecutableLookup::forPlaces(const QString &home,
                                                       const std::optional<QString> &npmPrefix,
                                                       const std::optional<QString> &pathVariable,
                                                       const QString &systemRoot) {
    CodexExecutableLookup lookup;
    for (const QString &location : defaultFixedLocations()) {
        lookup.fixedLocations.append(systemRoot + location);
    }
    lookup.pathVariable = pathVariable;
    lookup.userLocations = {QDir(home).filePath(QStringLiteral(".local/bin/codex")),
                            systemRoot + QStringLiteral("/usr/bin/codex")};
    if (npmPrefix) {
        lookup.userLocations.append(QDir(*npmPrefix).filePath(QStringLiteral("bin/codex")));
    }
    return lookup;
}

CodexExecutableLookup CodexExecutableLookup::current() {
    const QString home = AppPaths::home();
    const std::optional<QString> path =
        qEnvironmentVariableIsSet("PATH") ? std::optional(qEnvironmentVariable("PATH")) : std::nullopt;
    return forPlaces(home, AppPaths::npmPrefix(home), path);
}

QStringList CodexExecutableLookup::candidates() const {
    QStringList candidates = fixedLocations;
    if (pathVariable) {
        candidates.append(ExecutableFile::inPathEntries(programName, *pathVariable));
    }
    candidates.append(userLocations);
    return candidates;
}

std::optional<QString> CodexExecutableLookup::find() const {
    for (const QString &candidate : candidates()) {
        if (ExecutableFile::isExecutable(candidate)) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return std::nullopt;
}
