/*
 * Turns the runner's error codes and errno values into one error type with a readable message.
 */
#include "process/process_runner_error.h"

#include <cstring>

QString description(ProcessRunnerError error) {
    switch (error) {
    case ProcessRunnerError::invalidTimeout:
        return QStringLiteral("The process timeout must be greater than zero.");
    case ProcessRunnerError::invalidProcessGroupHandshakeTimeout:
        return QStringLiteral("The process-group handshake timeout must be greater than zero.");
    case ProcessRunnerError::processLauncherUnavailable:
        return QStringLiteral("The process-group launcher is unavailable.");
    case ProcessRunnerError::processGroupHandshakeFailed:
        return QStringLiteral("The process-group launcher did not complete its safety handshake.");
    case ProcessRunnerError::shuttingDown:
        return QStringLiteral("The process runner is shutting down.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new error lacks a text.
    return {};
}

ProcessRunError ProcessRunError::fromRunnerError(ProcessRunnerError error) {
    return ProcessRunError{error, 0, description(error)};
}

// Leaves `runnerError` empty, so `isRunnerError` is false for every code. "write" with EPIPE gives
// a message such as "write: Broken pipe"; `strerror` text comes in the locale's encoding.
ProcessRunError ProcessRunError::fromSystemError(const QString &operation, int errorNumber) {
    return ProcessRunError{std::nullopt, errorNumber,
                           operation + QStringLiteral(": ") +
                               QString::fromLocal8Bit(std::strerror(errorNumber))};
}
