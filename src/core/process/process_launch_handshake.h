#pragma once

#include "process/process_runner_error.h"

#include <QString>

#include <expected>
#include <optional>
#include <sys/types.h>

// The application's half of the launcher handshake: a private folder in the
// temp folder where the launcher publishes "ready" and we answer with "ack".
class ProcessLaunchHandshake {
public:
    // Creates "Pebblewright-Launch-<UUID>" (0700) in the temp folder.
    static std::expected<ProcessLaunchHandshake, ProcessRunnerError> make();

    QString directoryPath() const { return m_directoryPath; }
    QString readyPath() const;
    QString acknowledgementPath() const;

    // The process id the ready file announces; none while it is absent or malformed.
    std::optional<pid_t> readyProcessID() const;
    // Writes "ack" exclusively (0600, no symbolic link followed) with the id.
    std::expected<void, ProcessRunnerError> acknowledge(pid_t processID) const;
    // Removes the folder with everything in it; errors are ignored.
    void cleanup() const;

    // A handshake file's content: at most 64 bytes, white space trimmed, then a
    // signed 32-bit decimal ("+" or "-" allowed, ASCII digits only).
    static std::optional<pid_t> parseHandshakeFile(const QByteArray &bytes);

private:
    explicit ProcessLaunchHandshake(QString directoryPath);

    QString m_directoryPath;
};
