#pragma once

#include <QByteArray>
#include <QList>

#include <expected>
#include <optional>
#include <sys/types.h>

// One spawned child: started with a clean signal state and only the given
// descriptors, watched through a pidfd, and reaped by its own process id only.
// Until `reap()` the process id cannot be reused, so signalling it is safe.
class ChildProcess {
public:
    struct Descriptors {
        int standardInput = -1;
        int standardOutput = -1;
        int standardError = -1;
        // Becomes descriptor 3 in the child when given.
        int extra = -1;
    };

    // Fails with errno. An empty `workingDirectory` keeps ours.
    static std::expected<ChildProcess, int> spawn(const QByteArray &executable,
                                                  const QList<QByteArray> &arguments,
                                                  const QList<QByteArray> &environment,
                                                  const Descriptors &descriptors,
                                                  const QByteArray &workingDirectory = {});

    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&) = delete;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // A child still unreaped is handed to a reaper thread, so it never stays a zombie.
    ~ChildProcess();

    pid_t processID() const { return m_processID; }
    bool isRunning() const;
    // Waits up to `seconds` for the child to end; true once it has ended.
    bool waitForExit(double seconds) const;
    // Signals the process itself while it is unreaped.
    void signal(int signalNumber) const;
    // Collects the exit status of a child that has ended; false while it runs.
    bool reap();
    // The raw wait status, once reaped.
    std::optional<int> waitStatus() const { return m_waitStatus; }

private:
    ChildProcess(pid_t processID, int pidDescriptor);

    pid_t m_processID = -1;
    int m_pidDescriptor = -1;
    std::optional<int> m_waitStatus;
};
