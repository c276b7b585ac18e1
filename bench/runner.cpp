// Wall time of running /bin/true through the process runner (launcher,
// handshake, group sweep) against a plain posix_spawn + waitpid.
//
//   bench-runner [iterations]

#include "process/foundation_process_runner.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times the same kind of short child process three ways, one after another, and subtracts the
// medians to see what the runner adds. timeSpawns drives plainSpawn for /bin/true and for the
// launcher turning down an empty command line; main then sends /bin/true through a single
// FoundationProcessRunner. Samples stay in separate vectors of milliseconds until the loops are
// over, so sorting and printing fall outside the timed intervals. A failed start or an unexpected
// exit status ends the program with status 1 before any figures are printed.
extern char **environ;

namespace {

using bench::median;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Sorts its own copy, so the caller's samples keep their order. The index is the fraction of the
// size, rounded down: 200 values at 0.9 give index 180, the 181st smallest. The cap keeps a
// fraction of 1.0 on the last element. The values must not be empty, since size() - 1 would wrap
// around.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// Spawns `path` without arguments and waits; returns its exit status or -1.
int plainSpawn(const char *path) {
    // The argument array takes pointers to mutable characters, so the path is copied; the copy
    // also serves as argv[0].
    std::string copy(path);
    char *arguments[] = {copy.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t processID = -1;
    // The error comes back as the return value, not through errno, and PATH is not searched, so
    // callers pass a full path.
    const int error = posix_spawn(&processID, path, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    // A child killed by a signal has no exit status and also gives -1, which can't be mistaken for
    // a real status because those run from 0 to 255.
    if (waitpid(processID, &status, 0) != processID || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::vector<double> timeSpawns(const char *path, int iterations, int expectedStatus) {
    std::vector<double> times;
    for (int index = 0; index < iterations; ++index) {
        const auto start = Clock::now();
        if (plainSpawn(path) != expectedStatus) {
            std::fprintf(stderr, "posix_spawn of %s failed\n", path);
            std::exit(1);
        }
        times.push_back(milliseconds(Clock::now() - start));
    }
    return times;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // Text that isn't a number becomes 0 and is raised to 1, so the medians and percentiles below
    // have at least one sample.
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    const std::vector<double> plain = timeSpawns("/bin/true", iterations, 0);
    // The launcher alone, refusing its (missing) arguments: its start-up cost.
    const std::vector<double> launcherAlone = timeSpawns(PEBBLEWRIGHT_LAUNCHER_PATH, iterations, 64);

    FoundationProcessRunner runner(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH));
    std::vector<double> throughRunner;
    for (int index = 0; index < iterations; ++index) {
        const auto start = Clock::now();
        // waitFor runs the event loop until the coroutine finishes, so the interval covers the
        // whole run just as waitpid does for the plain spawn.
        const auto result = QCoro::waitFor(runner.run(QStringLiteral("/bin/true"), {}, std::nullopt, 10.0));
        throughRunner.push_back(milliseconds(Clock::now() - start));
        if (!result || result->exitCode != 0) {
            std::fprintf(stderr, "run of /bin/true failed: %s\n",
                         result ? "non-zero exit" : qPrintable(result.error().message));
            return 1;
        }
    }

    const ProcessRunnerTimings timings;
    // The launcher checks for the acknowledgement right after publishing
    // "ready", before we can have seen it, so it always sleeps one full 5 ms
    // step; we see "ready" on average half a 2 ms step late.
    const double launcherPollMs = 5.0;
    // The interval is held in seconds: 0.002 becomes 2 ms, and the floor is then 5 + 2 / 2 = 6 ms.
    const double readyPollMs = timings.handshakePollInterval * 1000;
    const double pollFloorMs = launcherPollMs + readyPollMs / 2;
    const double plainMedian = median(plain);
    const double launcherMedian = median(launcherAlone);
    const double runnerMedian = median(throughRunner);
    std::printf("iterations: %d\n", iterations);
    std::printf("plain posix_spawn + waitpid of /bin/true:  median %.3f ms, p90 %.3f ms\n", plainMedian,
                percentile(plain, 0.9));
    std::printf("launcher start-up alone:                   median %.3f ms\n", launcherMedian);
    std::printf("/bin/true through the runner:              median %.3f ms, p90 %.3f ms\n", runnerMedian,
                percentile(throughRunner, 0.9));
    std::printf("ratio (runner / plain):                    %.1f\n", runnerMedian / plainMedian);
    std::printf("handshake poll floor:                      %.1f ms (ack polled every %.1f ms, ready every "
                "%.1f ms)\n",
                pollFloorMs, launcherPollMs, readyPollMs);
    std::printf(
        "left beyond processes and polls:           %.3f ms (ready-file fsync, pipes, threads, clean-up)\n",
        runnerMedian - plainMedian - launcherMedian - pollFloorMs);
    return 0;
}
