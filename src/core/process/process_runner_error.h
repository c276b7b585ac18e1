#pragma once

#include <QString>

#include <optional>

// The runner's own failures. The descriptions are fixed English texts and are
// not localised.
enum class ProcessRunnerError {
    invalidTimeout,
    invalidProcessGroupHandshakeTimeout,
    processLauncherUnavailable,
    processGroupHandshakeFailed,
    shuttingDown,
};

QString description(ProcessRunnerError error);

// What `ProcessRunning::run` fails with: either one of the runner's own errors
// or a platform error (the launcher could not be started, or the command's
// standard input could not be written or closed) with its errno and message.
struct ProcessRunError {
    std::optional<ProcessRunnerError> runnerError;
    // errno of a platform error; 0 for the runner's own errors.
    int systemErrorNumber = 0;
    QString message;

    static ProcessRunError fromRunnerError(ProcessRunnerError error);
    // `operation` names the failed call ("posix_spawn", "write", ...).
    static ProcessRunError fromSystemError(const QString &operation, int errorNumber);

    bool isRunnerError(ProcessRunnerError error) const { return runnerError == error; }
    bool operator==(const ProcessRunError &) const = default;
};
