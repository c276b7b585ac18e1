#pragma once

#include <QByteArray>

#include <cstdint>

// How one outside command ended and what it printed.
struct ProcessExecutionResult {
    enum class TerminationReason {
        // Every end not covered below, including a process still running at collection.
        exit,
        // The process ended by a signal it did not catch (the runner's own SIGTERM/SIGKILL too).
        uncaughtSignal,
        // Cancelled by the caller or by the quit sweep; wins over the other two.
        cancelled,
    };

    // At most 4 MiB.
    QByteArray standardOutput;
    // At most 256 KiB.
    QByteArray standardError;
    // The exit status once the process has ended (the signal number when a
    // signal ended it); -1 when it was still running at collection or the run
    // was cancelled before anything started.
    std::int64_t exitCode = -1;
    // The time-out expired while the command still ran and the run was not cancelled.
    bool timedOut = false;
    TerminationReason terminationReason = TerminationReason::exit;
    // The launcher itself ended after the acknowledgement with its own status
    // (69: the command could not be executed, 71: its arguments could not be
    // copied): `exitCode` is the launcher's, and the command never ran.
    bool launcherFailed = false;

    bool operator==(const ProcessExecutionResult &) const = default;
};
