/*
 * Starts a child with posix_spawn and follows it to its exit status. spawn() sets up signals,
 * descriptors and folder, and returns an object holding the process id and a pidfd. isRunning()
 * and waitForExit() only look at the child, so its id stays reserved until reap() collects the
 * status; from then on signal() sends nothing. A completed reap() leaves either m_waitStatus or
 * m_reapError set, and while both are empty the child is still owed a waitpid, which falls to the
 * destructor at the latest.
 */
#include "process/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    posix_spawnattr_t *get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// Only records steps. They run in the child, in the order they were added, just before the exec,
// so adding one changes nothing in this process.
class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t *get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// The array borrows the bytes of `strings`, which must therefore outlive it unchanged. The closing
// null is the end mark argv and envp need; an empty list gives just that null.
std::vector<char *> pointersTo(const QList<QByteArray> &strings) {
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const auto &string : strings) {
        pointers.push_back(const_cast<char *>(string.constData()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

void ChildProcess::restoreDefaultChildSignal() {
    struct sigaction current = {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0) {
        return;
    }
    if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0) {
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGCHLD, &standard, nullptr);
    }
}

std::expected<ChildProcess, int> ChildProcess::spawn(const QByteArray &executable,
                                                     const QList<QByteArray> &arguments,
                                                     const QList<QByteArray> &environment,
                                                     const Descriptors &descriptors,
                                                     const QByteArray &workingDirectory) {
    restoreDefaultChildSignal();
    // The child starts with no blocked signal and every disposition at its
    // default: an ignored SIGPIPE of ours must not reach the command.
    SpawnAttributes attributes;
    sigset_t emptySet;
    sigemptyset(&emptySet);
    sigset_t fullSet;
    sigfillset(&fullSet);
    posix_spawnattr_setsigmask(attributes.get(), &emptySet);
    posix_spawnattr_setsigdefault(attributes.get(), &fullSet);
    // Without these flags posix_spawn ignores the two signal sets above.
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Only the pipes cross into the child; everything else of ours stays behind
    // even where some library forgot close-on-exec.
    SpawnFileActions actions;
    // The copies come before the closing step, which would otherwise take their sources away. A
    // source numbered 0 to 3 could be overwritten by an earlier copy, so callers pass higher
    // numbers.
    posix_spawn_file_actions_adddup2(actions.get(), descriptors.standardInput, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), descriptors.standardOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), descriptors.standardError, STDERR_FILENO);
    int firstClosed = 3;
    if (descriptors.extra >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), descriptors.extra, 3);
        firstClosed = 4;
    }
    posix_spawn_file_actions_addclosefrom_np(actions.get(), firstClosed);
    // The exec comes after this step, so a relative `executable` is looked up from the new folder.
    if (!workingDirectory.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.constData());
    }

    auto argumentPointers = pointersTo(arguments);
    auto environmentPointers = pointersTo(environment);
    pid_t processID = -1;
    const int error = posix_spawn(&processID, executable.constData(), actions.get(), attributes.get(),
                                  argumentPointers.data(), environmentPointers.data());
    // posix_spawn returns the error number itself; errno is not the place to look.
    if (error != 0) {
        return std::unexpected(error);
    }
    // The child is ours and unreaped, so its id is stable for pidfd_open.
    // (glibc's pidfd_open wrapper is not declared for C++ here.)
    const int pidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, processID, 0));
    // A failed pidfd_open gives -1 and is no error: waitForExit() then falls back to waitid.
    return ChildProcess(processID, pidDescriptor);
}

ChildProcess::ChildProcess(pid_t processID, int pidDescriptor)
    : m_processID(processID)
    , m_pidDescriptor(pidDescriptor) {}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_processID(other.m_processID)
    , m_pidDescriptor(other.m_pidDescriptor)
    , m_waitStatus(other.m_waitStatus)
    , m_reapError(other.m_reapError) {
    // The emptied source closes no descriptor and starts no reaper thread when it is destroyed.
    other.m_processID = -1;
    other.m_pidDescriptor = -1;
    other.m_waitStatus.reset();
    other.m_reapError.reset();
}

ChildProcess::~ChildProcess() {
    if (m_pidDescriptor >= 0) {
        close(m_pidDescriptor);
    }
    // reap() collects a child that has already ended right here, so only one still running costs a
    // thread. The id is captured by value because this object is gone while the thread waits.
    if (m_processID > 0 && !m_waitStatus && !m_reapError && !reap()) {
        // Still running after the runner's SIGKILL (an uninterruptible wait):
        // collect it in the background rather than leave a zombie.
        std::thread([processID = m_processID] {
            while (waitpid(processID, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

bool ChildProcess::isRunning() const {
    return !waitForExit(0);
}

bool ChildProcess::waitForExit(double seconds) const {
    if (m_waitStatus) {
        return true;
    }
    if (m_pidDescriptor >= 0) {
        pollfd entry{m_pidDescriptor, POLLIN, 0};
        // Rounds to whole milliseconds: 0.02 becomes 20, and zero or less becomes a single look
        // without waiting. A pidfd turns readable when its process ends, and polling it reaps
        // nothing.
        const int timeoutMs = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000.0 + 0.5);
        int ready;
        do {
            ready = poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }
    // Without pidfd: look without reaping, in short steps.
    const auto step = std::chrono::milliseconds(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        siginfo_t info{};
        const int looked = waitid(P_PID, static_cast<id_t>(m_processID), &info, WEXITED | WNOHANG | WNOWAIT);
        // With WNOHANG waitid also returns 0 when nothing has ended, so the zeroed si_pid tells
        // the two cases apart.
        if ((looked == 0 && info.si_pid == m_processID) || (looked < 0 && errno == ECHILD)) {
            return true; // ended (or already collected elsewhere: reap() reports that)
        }
        // Tested after the look, so even `seconds` of 0 checks the child once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

void ChildProcess::signal(int signalNumber) const {
    if (m_processID > 0 && !m_waitStatus) {
        kill(m_processID, signalNumber);
    }
}

bool ChildProcess::reap() {
    // A second call keeps the first outcome and never waits again on an id that may by now belong
    // to another process.
    if (m_waitStatus || m_reapError) {
        return true;
    }
    // The waitpid below has no WNOHANG; asking first keeps it from blocking on a running child.
    if (m_processID <= 0 || !waitForExit(0)) {
        return false;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_processID, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result == m_processID) {
        m_waitStatus = status;
    } else {
        // Gone without a status: reporting 0 here would turn a failed command into a success.
        m_reapError = result < 0 ? errno : ECHILD;
    }
    return true;
}
