#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// One program the agents layer starts itself (no launcher, no process group of
// its own): standard input is /dev/null, standard output and error share one pipe.
struct DirectRunRequest {
    QString program;
    QStringList arguments;
    // Empty keeps ours.
    QString workingDirectory;
    // Seconds the program may run before it is told to terminate.
    double timeout = 0;
    // After the terminate request, and after the program ended while something it
    // started still holds the pipe: how long to keep waiting before giving up.
    double grace = 0.25;
    qsizetype outputCap = 1 << 20;
};

struct DirectRunResult {
    // Standard output and error as written, up to the cap.
    QByteArray output;
    // The raw wait status; none when the program could not be collected.
    std::optional<int> waitStatus;
    // Still running at the deadline: it was terminated (killed after the grace).
    bool timedOut = false;

    // Exited on its own with status 0.
    bool succeeded() const;
};

// The application's own environment, as "NAME=value" entries for a child.
QList<QByteArray> inheritedEnvironment();

// Blocks until the program ended (or was stopped) and is reaped; the read is bounded
// by the deadline plus the grace, so a grandchild holding the pipe cannot hang it.
// Fails with errno when the program cannot be started.
std::expected<DirectRunResult, int> runDirect(const DirectRunRequest &request);
