// pebblewright-process-launcher: makes itself the leader of a new process
// group, announces that in a handshake folder, waits for the application to
// acknowledge, then replaces itself with the command.
//
//   pebblewright-process-launcher --handshake-directory <dir> --parent-process <pid> <executable>
//   [arguments...]

#include "handshake_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exitUsage = 64;
constexpr int exitUnavailable = 69;
constexpr int exitOsError = 71;
constexpr int exitOsFile = 72;

constexpr std::uint64_t acknowledgementWaitNanoseconds = 5'000'000'000ULL;
constexpr useconds_t acknowledgementPollMicroseconds = 5'000;

// The runner may hand us a close-on-exec status pipe (its descriptor number in
// this variable). One byte with our own exit status tells it that the command
// never ran; a successful exec closes the pipe without a byte. The variable is
// removed so the command sees the environment the runner meant it to see.
constexpr const char *statusDescriptorVariable = "PEBBLEWRIGHT_LAUNCH_STATUS_FD";
int statusDescriptor = -1;

void takeStatusDescriptor() {
    const char *value = std::getenv(statusDescriptorVariable);
    if (value != nullptr) {
        const auto parsed = launcher::parseInt32(value);
        if (parsed && *parsed > 2 && fcntl(*parsed, F_SETFD, FD_CLOEXEC) == 0) {
            statusDescriptor = *parsed;
        }
        unsetenv(statusDescriptorVariable);
    }
}

void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

[[noreturn]] void exitWith(int status) {
    if (statusDescriptor >= 0) {
        const char byte = static_cast<char>(status);
        writeAll(statusDescriptor, std::string_view(&byte, 1));
    }
    _exit(status);
}

[[noreturn]] void exitWithMessage(std::string_view message, int status) {
    writeAll(STDERR_FILENO, message);
    exitWith(status);
}

[[noreturn]] void exitWithSystemError(const char *operation, int status) {
    const int error = errno;
    std::string message = operation;
    message += ": ";
    message += std::strerror(error);
    message += '\n';
    exitWithMessage(message, status);
}

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// Temp file beside the destination, made durable, then renamed into place, so
// the ready file is either absent or complete.
bool writeAtomically(const std::string &text, const std::string &destination) {
    const std::string temporary = destination + "." + std::to_string(getpid()) + ".tmp";
    const int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        return false;
    }
    const ssize_t written = write(descriptor, text.data(), text.size());
    int savedError = written < 0 ? errno : EIO;
    bool complete = written == static_cast<ssize_t>(text.size());
    if (complete && fsync(descriptor) != 0) {
        savedError = errno;
        complete = false;
    }
    close(descriptor);
    if (!complete) {
        unlink(temporary.c_str());
        errno = savedError;
        return false;
    }
    if (rename(temporary.c_str(), destination.c_str()) != 0) {
        savedError = errno;
        unlink(temporary.c_str());
        errno = savedError;
        return false;
    }
    return true;
}

// A threaded parent's posix_spawn hands us glibc's two internal signals (32,
// 33) ignored, and libc's own sigaction refuses to touch them. The command
// must start with every disposition at its default, so reset them directly.
void resetInternalSignals() {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    struct KernelSignalAction {
        void *handler = nullptr; // SIG_DFL
        unsigned long flags = 0;
        void *restorer = nullptr;
        unsigned long mask = 0;
    } action;
    for (int signalNumber = 32; signalNumber < SIGRTMIN; ++signalNumber) {
        syscall(SYS_rt_sigaction, signalNumber, &action, nullptr, sizeof action.mask);
    }
#endif
}

bool acknowledged(const std::string &path, pid_t processID) {
    const auto value = launcher::readHandshakeFile(path);
    return value && *value == processID;
}

} // namespace

int main(int argc, char *argv[]) {
    takeStatusDescriptor();

    if (argc < 6 || std::string_view(argv[1]) != "--handshake-directory" ||
        std::string_view(argv[3]) != "--parent-process") {
        exitWithMessage("Invalid process-launcher arguments.\n", exitUsage);
    }
    const auto parentProcess = launcher::parseInt32(argv[4]);
    if (!parentProcess || *parentProcess < 2) {
        exitWithMessage("Invalid process-launcher arguments.\n", exitUsage);
    }

    if (setpgid(0, 0) != 0) {
        exitWithSystemError("setpgid", exitOsError);
    }

    const std::string handshakeDirectory = argv[2];
    const std::string readyPath = handshakeDirectory + "/ready";
    const std::string acknowledgementPath = handshakeDirectory + "/ack";
    const pid_t processID = getpid();

    if (!writeAtomically(std::to_string(processID) + "\n", readyPath)) {
        exitWithSystemError("ready handshake", exitOsError);
    }

    const std::uint64_t handshakeDeadline = monotonicNanoseconds() + acknowledgementWaitNanoseconds;
    while (!acknowledged(acknowledgementPath, processID)) {
        if (kill(static_cast<pid_t>(*parentProcess), 0) != 0 && errno == ESRCH) {
            exitWith(exitOsFile);
        }
        if (monotonicNanoseconds() >= handshakeDeadline) {
            exitWith(exitOsFile);
        }
        usleep(acknowledgementPollMicroseconds);
    }

    unlink(readyPath.c_str());
    unlink(acknowledgementPath.c_str());
    rmdir(handshakeDirectory.c_str());

    resetInternalSignals();

    const char *executablePath = argv[5];
    std::vector<std::unique_ptr<char, decltype(&std::free)>> argumentStorage;
    std::vector<char *> argumentPointers;
    try {
        argumentStorage.reserve(static_cast<std::size_t>(argc - 5));
        argumentPointers.reserve(static_cast<std::size_t>(argc - 4));
    } catch (const std::bad_alloc &) {
        exitWithMessage("Unable to allocate process arguments.\n", exitOsError);
    }
    for (int index = 5; index < argc; ++index) {
        char *copy = strdup(argv[index]);
        if (copy == nullptr) {
            exitWithMessage("Unable to allocate process arguments.\n", exitOsError);
        }
        argumentStorage.emplace_back(copy, &std::free);
        argumentPointers.push_back(copy);
    }
    argumentPointers.push_back(nullptr);

    execv(executablePath, argumentPointers.data());
    exitWithSystemError("execv", exitUnavailable);
}
