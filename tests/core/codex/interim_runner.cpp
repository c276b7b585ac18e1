/*
 * Starts a command, feeds it the optional input, waits up to the limit and turns the way it ended
 * into a result. A failed start is returned as an error, while a time-out or crash is a normal
 * result marked as ended by a signal.
 */
#include "interim_runner.h"

#include <QCoroProcess>
#include <QProcess>

#include <cerrno>
#include <chrono>

QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
InterimRunner::run(const QString &executablePath, const QStringList &arguments,
                   const std::optional<QByteArray> &standardInput, double timeoutSeconds) {
    // Copies live in the coroutine frame; the reference parameters could dangle once the task
    // suspends.
    const QString program = executablePath;
    const QStringList args = arguments;
    const std::optional<QByteArray> input = standardInput;
    QProcess process;
    process.start(program, args);
    if (!co_await qCoro(process).waitForStarted()) {
        co_return std::unexpected(ProcessRunError::fromSystemError(QStringLiteral("exec"), ENOENT));
    }
    if (input) {
        process.write(*input);
    }
    // Closing lets a command that reads its input to the end finish; data already written is still
    // sent first.
    process.closeWriteChannel();
    const auto limit = std::chrono::milliseconds(static_cast<qint64>(timeoutSeconds * 1000));
    ProcessExecutionResult result;
    if (!co_await qCoro(process).waitForFinished(limit)) {
        process.kill();
        process.waitForFinished();
        result.timedOut = true;
        result.terminationReason = ProcessExecutionResult::TerminationReason::uncaughtSignal;
        result.exitCode = 9;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.terminationReason = ProcessExecutionResult::TerminationReason::uncaughtSignal;
        result.exitCode = 15;
    } else {
        result.exitCode = process.exitCode();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}
