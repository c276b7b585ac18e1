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
    // Collects the exit status of a child that has ended; false while it runs. True also
    // when the status could not be read (see reapError()).
    bool reap();
    // The raw wait status, once reaped.
    std::optional<int> waitStatus() const { return m_waitStatus; }
    // errno of a reap that found the child gone without its status (someone else, or an
    // ignored SIGCHLD, collected it): the exit status is unknown, never 0.
    std::optional<int> reapError() const { return m_reapError; }

    // Children are reaped here by their id: an ignored SIGCHLD inherited from whoever started
    // this process would have the kernel discard their exit statuses. Puts the default back;
    // a handler someone installed is left alone. Called before every spawn.
    static void restoreDefaultChildSignal();

private:
    ChildProcess(pid_t processID, int pidDescriptor);

    pid_t m_processID = -1;
    int m_pidDescriptor = -1;
    std::optional<int> m_waitStatus;
    std::optional<int> m_reapError;
};
