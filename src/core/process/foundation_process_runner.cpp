/*
 * Runs each command on a pool thread and turns its end into a result or an error. run() registers
 * a termination controller, and runSynchronously() then spawns a launcher, waits until it leads
 * its own process group, acknowledges it, feeds standard input, waits for the end and collects
 * output and status. The controller is shared with the cancellation and the registry; the worker
 * polls it at its waiting steps, which is how a cancel gets noticed. At the end the controller
 * lets go of the process before it is reaped, and the group is swept after that.
 */
#include "process/foundation_process_runner.h"

#include "platform/unique_descriptor.h"
#include "process/child_process.h"
#include "process/output_reader.h"
#include "process/process_launch_handshake.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype standardOutputCap = 4 * 1024 * 1024;
constexpr qsizetype standardErrorCap = 256 * 1024;
// The wait steps bound how late a cancel or a deadline is noticed, here about 20 ms. The child's
// own end cuts a step short.
constexpr double ordinaryWaitStep = 0.02;
constexpr double appServerWaitStep = 0.01;
constexpr double standardInputWaitStep = 0.01;
// An app-server run counts as answered once the output reader has seen a response with this id.
constexpr qint64 appServerResponseID = 2;
// The launcher reports its own exit status through this descriptor when the
// command never ran (see the launcher's main).
constexpr int launcherStatusDescriptor = 3;
const QByteArray launcherStatusVariable = QByteArrayLiteral("PEBBLEWRIGHT_LAUNCH_STATUS_FD");
const QByteArray defaultSearchPath = QByteArrayLiteral("/usr/bin:/bin:/usr/sbin:/sbin");
const QString launcherFileName = QStringLiteral("pebblewright-process-launcher");

// Negative values give a deadline of now, and 1e12 is cut to 1e9 seconds, about 31 years. In
// nanoseconds that is 1e18, which a signed 64-bit count still holds.
Clock::time_point after(double seconds) {
    // Far enough for any real time-out, small enough not to overflow.
    const double bounded = std::clamp(seconds, 0.0, 1.0e9);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

struct Pipe {
    UniqueDescriptor read;
    UniqueDescriptor write;
};

// Both ends close-on-exec and above the standard descriptors, so the dup2s
// into the child never collide with them. Fails with errno.
std::expected<Pipe, int> makePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    Pipe pipe{UniqueDescriptor(ends[0]), UniqueDescriptor(ends[1])};
    for (auto *end : {&pipe.read, &pipe.write}) {
        // pipe2 hands out the lowest free numbers, so an application started without standard
        // input may get 0 here. F_DUPFD_CLOEXEC then picks the lowest free number from 4 up.
        if (end->get() <= launcherStatusDescriptor) {
            const int raised = fcntl(end->get(), F_DUPFD_CLOEXEC, launcherStatusDescriptor + 1);
            if (raised < 0) {
                return std::unexpected(errno);
            }
            *end = UniqueDescriptor(raised);
        }
    }
    return pipe;
}

// The setting holds for the whole process. Children do not inherit it, because
// ChildProcess::spawn() resets every signal to its default.
void ignoreBrokenPipes() {
    // Writing to a command that has already exited must fail with EPIPE, not
    // end the application.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// A pool of its own keeps these long blocking runs from using up the global pool's threads.
QThreadPool &runThreadPool() {
    // Each run holds its thread for its whole duration; never queue one run
    // behind another.
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(256); });
    return pool;
}

// A result without output. `exitCode` is -1 when no status is known, else the exit code or the
// signal number, such as 9 after SIGKILL.
ProcessExecutionResult cancelledResult(std::int64_t exitCode) {
    return ProcessExecutionResult{
        {}, {}, exitCode, false, ProcessExecutionResult::TerminationReason::cancelled};
}

// SIGTERM, a grace period, SIGKILL; a confirmed group gets a final SIGKILL in
// every case so members that outlived the leader go too.
void terminate(const ChildProcess &child, std::optional<pid_t> processGroupID, double grace) {
    // A negative id addresses the whole group. That case needs no check of the leader, since other
    // members can outlive it; without a confirmed group only the child itself is signalled.
    const auto send = [&](int signalNumber) {
        if (processGroupID) {
            kill(-*processGroupID, signalNumber);
        } else if (child.isRunning()) {
            child.signal(signalNumber);
        }
    };
    send(SIGTERM);
    // The wait ends as soon as the leader does, so `grace` is an upper limit; a child that ignores
    // SIGTERM can take up to twice that.
    if (!child.waitForExit(grace)) {
        send(SIGKILL);
        child.waitForExit(grace);
    }
    if (processGroupID) {
        kill(-*processGroupID, SIGKILL);
    }
}

// Ends what a command left running in its group. Called once the leader is
// reaped: a group that still answers then has members of ours (the group id
// stays taken while any member lives).
void sweepGroup(pid_t processGroupID, double grace) {
    // Signal 0 delivers nothing and only asks whether the group has members. A command that left
    // nobody behind therefore skips the sleep.
    if (kill(-processGroupID, 0) == 0) {
        kill(-processGroupID, SIGTERM);
        std::this_thread::sleep_for(std::chrono::duration<double>(grace));
        kill(-processGroupID, SIGKILL);
    }
}

// `deadlineReached` is not an error: the run moves on to its waiting step, which finds the
// deadline passed and reports a time-out.
enum class InputOutcome { written, deadlineReached, cancelled, failed };

// Writes all of `bytes` without ever blocking past the run's deadline or a
// cancellation (a command that never reads its input must not hang the run).
InputOutcome writeStandardInput(int descriptor, const QByteArray &bytes, Clock::time_point deadline,
                                ProcessTerminationController &controller, int &error) {
    // A blocking write to a full pipe would hang until the command reads. The flag affects only
    // our end; the command's end of the pipe stays blocking.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = errno;
        return InputOutcome::failed;
    }
    // A pipe may take only part of the data. With 100000 bytes and room for 65536, the first write
    // moves `offset` to 65536 and the other 34464 follow as the command reads.
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written =
            write(descriptor, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
        if (written > 0) {
            offset += written;
            continue;
        }
        // A full pipe (EAGAIN) and an interrupted write (EINTR) fall through to the checks below.
        // Anything else ends the writing, such as EPIPE once no reader is left.
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            error = errno;
            return InputOutcome::failed;
        }
        // Asked before the deadline, so a cancel wins when both apply.
        if (controller.isCancellationRequested()) {
            return InputOutcome::cancelled;
        }
        if (Clock::now() >= deadline) {
            return InputOutcome::deadlineReached;
        }
        // Waits up to 10 ms for room. The result is not needed, because the next write shows
        // whether there is any.
        pollfd entry{descriptor, POLLOUT, 0};
        poll(&entry, 1, static_cast<int>(standardInputWaitStep * 1000));
    }
    return InputOutcome::written;
}

// True when the launcher wrote its own exit status: it ended without running
// the command.
bool launcherReportedFailure(int statusDescriptor) {
    // A process that still holds the write end would make a blocking read wait. End of file (0)
    // and an empty pipe (-1 with EAGAIN) both count as no report.
    const int flags = fcntl(statusDescriptor, F_GETFL);
    if (flags >= 0) {
        fcntl(statusDescriptor, F_SETFL, flags | O_NONBLOCK);
    }
    char status = 0;
    ssize_t count;
    do {
        count = read(statusDescriptor, &status, 1);
    } while (count < 0 && errno == EINTR);
    return count == 1;
}

QList<QByteArray> environmentEntries(const ProcessEnvironment &environment) {
    QList<QByteArray> entries;
    entries.reserve(static_cast<qsizetype>(environment.size()));
    for (const auto &[name, value] : environment) {
        entries.append(name + '=' + value);
    }
    return entries;
}

} // namespace

ProcessEnvironment currentProcessEnvironment() {
    ProcessEnvironment environment;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const QByteArray text(*entry);
        const qsizetype separator = text.indexOf('=');
        // Skips entries with no `=` or with nothing before it. Only the first `=` separates, so
        // `A=b=c` gives the name `A` and the value `b=c`; of two entries with one name the first
        // stays.
        if (separator > 0) {
            environment.emplace(text.left(separator), text.mid(separator + 1));
        }
    }
    return environment;
}

// The environment is captured once, here, unless one is passed in, so later changes to the
// application's own variables do not reach its runs. A null registry means the shared one.
FoundationProcessRunner::FoundationProcessRunner(std::optional<QString> processLauncherPath,
                                                 ProcessRunnerTimings timings,
                                                 std::shared_ptr<ActiveProcessRegistry> registry,
                                                 std::optional<ProcessEnvironment> baseEnvironment)
    : m_processLauncherPathOverride(std::move(processLauncherPath))
    , m_timings(timings)
    , m_registry(registry ? std::move(registry) : ActiveProcessRegistry::shared())
    , m_baseEnvironment(baseEnvironment ? std::move(*baseEnvironment) : currentProcessEnvironment()) {
    ignoreBrokenPipes();
}

// The caller keeps no handle on the cancellation made here, so such a run can be ended early only
// through the registry.
QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
FoundationProcessRunner::run(const QString &executablePath, const QStringList &arguments,
                             const std::optional<QByteArray> &standardInput, double timeoutSeconds) {
    return run(executablePath, arguments, standardInput, timeoutSeconds, ProcessCancellation());
}

QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
FoundationProcessRunner::run(const QString &executablePath, const QStringList &arguments,
                             const std::optional<QByteArray> &standardInput, double timeoutSeconds,
                             ProcessCancellation cancellation) {
    auto controller = std::make_shared<ProcessTerminationController>();
    // A path given to the constructor is taken without the executable check the candidates go
    // through; a wrong one shows up later as a posix_spawn error.
    std::optional<QString> launcher =
        m_processLauncherPathOverride ? m_processLauncherPathOverride : processLauncherPath();
    // Admission comes before the cancellation is attached, so a refused run leaves nothing
    // registered.
    if (!m_registry->admit(controller)) {
        co_return std::unexpected(ProcessRunError::fromRunnerError(ProcessRunnerError::shuttingDown));
    }
    cancellation.attach(controller);

    // The parameters are references that may be gone by the time the worker runs, so it gets
    // copies. The worker does not capture `this` either and can outlive the runner.
    Request request{executablePath, arguments, standardInput, timeoutSeconds};
    auto future = QtConcurrent::run(
        &runThreadPool(), [request = std::move(request), controller, launcher = std::move(launcher),
                           timings = m_timings, environment = m_baseEnvironment, registry = m_registry] {
            auto result = runSynchronously(request, *controller, launcher, timings, environment);
            // The worker signs the run off itself, after the process has been dealt with, so the
            // registry entry does not depend on anyone still awaiting the future.
            controller->markFinished();
            registry->remove(controller.get());
            return result;
        });
    co_return co_await future;
}

// Reaches only runs in the shared registry; a runner built with its own registry is not affected.
void FoundationProcessRunner::terminateAllProcesses() {
    ActiveProcessRegistry::shared()->terminateAll();
}

// The order is the search order: the libexec folder wins over the application's own. Qt knows the
// application folder only once an application object exists, so without one there is a single
// candidate.
QStringList FoundationProcessRunner::processLauncherCandidates() {
    QStringList candidates{QStringLiteral(PEBBLEWRIGHT_LIBEXEC_DIR) + QLatin1Char('/') + launcherFileName};
    if (QCoreApplication::instance() != nullptr) {
        candidates.append(QCoreApplication::applicationDirPath() + QLatin1Char('/') + launcherFileName);
    }
    return candidates;
}

std::optional<QString> FoundationProcessRunner::firstExecutableFile(const QStringList &candidates) {
    for (const auto &candidate : candidates) {
        const QFileInfo info(candidate);
        // Folders usually carry the executable bit too, hence the test for a plain file.
        if (info.isFile() && info.isExecutable()) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> FoundationProcessRunner::processLauncherPath() {
    return firstExecutableFile(processLauncherCandidates());
}

// Puts the command's own folder first in PATH, drops relative pieces and repeats, and leaves the
// other variables alone. For `/opt/t/bin/x` and the PATH `/usr/bin:.:/opt/t/bin:/usr/bin` the
// result is `/opt/t/bin:/usr/bin`.
ProcessEnvironment FoundationProcessRunner::launchEnvironment(const QString &executablePath,
                                                              const ProcessEnvironment &baseEnvironment) {
    QList<QByteArray> entries;
    // Only absolute folders: a relative one would make the command's own
    // lookups depend on the current folder.
    if (executablePath.startsWith(QLatin1Char('/'))) {
        entries.append(QFile::encodeName(QFileInfo(executablePath).path()));
    }
    const auto path = baseEnvironment.find(QByteArrayLiteral("PATH"));
    // Only an unset PATH gets the default. One that is set but empty adds no folder.
    const QByteArray searchPath = path == baseEnvironment.end() ? defaultSearchPath : path->second;
    for (const auto &piece : searchPath.split(':')) {
        if (piece.startsWith('/')) {
            entries.append(piece);
        }
    }
    QList<QByteArray> unique;
    for (const auto &entry : entries) {
        if (!unique.contains(entry)) {
            unique.append(entry);
        }
    }
    ProcessEnvironment environment = baseEnvironment;
    environment[QByteArrayLiteral("PATH")] = unique.join(':');
    return environment;
}

// Blocks its thread until the run is over. A time-out, a cancellation or a nonzero exit code is a
// result; errors stand for a run that could not be launched, or whose input or exit status failed.
std::expected<ProcessExecutionResult, ProcessRunError>
FoundationProcessRunner::runSynchronously(const Request &request, ProcessTerminationController &controller,
                                          const std::optional<QString> &processLauncherPath,
                                          const ProcessRunnerTimings &timings,
                                          const ProcessEnvironment &baseEnvironment) {
    using Reason = ProcessExecutionResult::TerminationReason;
    const auto fail = [](ProcessRunnerError error) {
        return std::unexpected(ProcessRunError::fromRunnerError(error));
    };

    // Written as a negation so that NaN is refused too; `<= 0` would let it through.
    if (!(request.timeoutSeconds > 0)) {
        return fail(ProcessRunnerError::invalidTimeout);
    }
    if (!(timings.processGroupHandshakeTimeout > 0)) {
        return fail(ProcessRunnerError::invalidProcessGroupHandshakeTimeout);
    }
    // Nothing has been created yet, so there is nothing to clean up and no exit code to give but
    // -1.
    if (controller.isCancellationRequested()) {
        return cancelledResult(-1);
    }
    if (!processLauncherPath) {
        return fail(ProcessRunnerError::processLauncherUnavailable);
    }

    // Launch.
    auto handshake = ProcessLaunchHandshake::make();
    if (!handshake) {
        return fail(handshake.error());
    }
    std::expected<Pipe, int> pipes[4] = {makePipe(), makePipe(), makePipe(), makePipe()};
    for (const auto &pipe : pipes) {
        if (!pipe) {
            handshake->cleanup();
            return std::unexpected(ProcessRunError::fromSystemError(QStringLiteral("pipe"), pipe.error()));
        }
    }
    Pipe &input = *pipes[0];
    Pipe &output = *pipes[1];
    Pipe &errorOutput = *pipes[2];
    Pipe &status = *pipes[3];

    const QByteArray launcher = QFile::encodeName(*processLauncherPath);
    QList<QByteArray> launcherArguments{launcher,
                                        QByteArrayLiteral("--handshake-directory"),
                                        QFile::encodeName(handshake->directoryPath()),
                                        QByteArrayLiteral("--parent-process"),
                                        QByteArray::number(getpid()),
                                        QFile::encodeName(request.executablePath)};
    for (const auto &argument : request.arguments) {
        launcherArguments.append(argument.toUtf8());
    }
    ProcessEnvironment environment = launchEnvironment(request.executablePath, baseEnvironment);
    // Set after the base environment is copied, so an inherited value of the same name cannot
    // replace it.
    environment[launcherStatusVariable] = QByteArray::number(launcherStatusDescriptor);

    auto spawned = ChildProcess::spawn(
        launcher, launcherArguments, environmentEntries(environment),
        {input.read.get(), output.write.get(), errorOutput.write.get(), status.write.get()});
    // Our copies of the child's ends must go, whether or not the spawn worked. An open output
    // writer here would keep the readers from ever reaching end of file, and an open input reader
    // would hide from our writes that the command has gone.
    input.read.reset();
    output.write.reset();
    errorOutput.write.reset();
    status.write.reset();
    if (!spawned) {
        handshake->cleanup();
        return std::unexpected(
            ProcessRunError::fromSystemError(QStringLiteral("posix_spawn"), spawned.error()));
    }
    ChildProcess &child = *spawned;
    const pid_t processID = child.processID();
    controller.attachProcess(processID);

    // The readers start before any input is written. Otherwise a command that prints a lot while
    // reading could block on a full output pipe while we wait for it to take more input.
    OutputReader standardOutput(output.read.release(), standardOutputCap);
    OutputReader standardError(errorOutput.read.release(), standardErrorCap);
    standardOutput.start();
    standardError.start();

    // The run's end for a launch that never got (or lost) its acknowledgement:
    // kill the launcher, drop its output, remove the folder.
    const auto abandonLaunch = [&](bool cancelled) -> std::expected<ProcessExecutionResult, ProcessRunError> {
        controller.forceTermination();
        if (child.isRunning()) {
            child.waitForExit(timings.terminationGrace);
        }
        standardOutput.finish(timings.outputDrainTimeout);
        standardError.finish(timings.outputDrainTimeout);
        input.write.reset();
        controller.detachProcess();
        const bool ended = child.reap();
        handshake->cleanup();
        if (cancelled) {
            const auto waitStatus = child.waitStatus();
            // The code is -1 while the child has not ended or its status is lost; a launcher
            // killed by SIGKILL gives 9.
            const std::int64_t exitCode = !ended || !waitStatus      ? -1
                                          : WIFSIGNALED(*waitStatus) ? WTERMSIG(*waitStatus)
                                                                     : WEXITSTATUS(*waitStatus);
            return cancelledResult(exitCode);
        }
        return fail(ProcessRunnerError::processGroupHandshakeFailed);
    };

    // Handshake wait: the launcher must announce itself and lead its own group.
    enum class Handshake { confirmed, notConfirmed, cancelled };
    // Stays like this when the launcher ends early or the time runs out; only the two breaks below
    // that assign it say otherwise.
    Handshake handshakeOutcome = Handshake::notConfirmed;
    const auto handshakeDeadline = after(timings.processGroupHandshakeTimeout);
    while (true) {
        if (!child.isRunning() || Clock::now() >= handshakeDeadline) {
            break;
        }
        // The announced id must be the one spawned, and the kernel must agree that it leads its
        // group. Signals sent to `-processID` later on rely on both.
        if (handshake->readyProcessID() == processID && getpgid(processID) == processID) {
            handshakeOutcome = Handshake::confirmed;
            break;
        }
        if (controller.isCancellationRequested()) {
            handshakeOutcome = Handshake::cancelled;
            break;
        }
        // Sleeps the poll interval, or less when the launcher ends.
        child.waitForExit(timings.handshakePollInterval);
    }
    if (handshakeOutcome != Handshake::confirmed) {
        // Asks once more, so a cancel that arrives together with the time-out or the launcher's
        // end is reported as a cancellation and not as a failed handshake.
        return abandonLaunch(handshakeOutcome == Handshake::cancelled ||
                             controller.isCancellationRequested());
    }

    // Acknowledgement.
    controller.attachProcessGroup(processID);
    const auto acknowledgement = controller.acknowledgeUnlessTerminating(
        [&] { return handshake->acknowledge(processID).has_value(); });
    if (acknowledgement == ProcessTerminationController::AcknowledgementOutcome::failed) {
        return abandonLaunch(false);
    }
    // No return here: the leader still has to be reaped and its group swept, which the later steps
    // do.
    if (acknowledgement == ProcessTerminationController::AcknowledgementOutcome::terminationRequested) {
        terminate(child, processID, timings.terminationGrace);
    }

    // Standard input. The run's deadline is taken here so that a command that
    // never reads its input cannot hold the run past its time-out.
    const bool appServer =
        !request.arguments.isEmpty() && request.arguments.first() == QStringLiteral("app-server");
    const auto runDeadline = after(request.timeoutSeconds);
    bool cancelled = controller.isCancellationRequested();
    std::optional<ProcessRunError> interruption;
    if (!cancelled) {
        InputOutcome outcome = InputOutcome::written;
        int error = 0;
        if (request.standardInput) {
            outcome =
                writeStandardInput(input.write.get(), *request.standardInput, runDeadline, controller, error);
        }
        // Closing gives the command its end of input. This also happens when no input was
        // supplied, so such a command reads end of file at once.
        if (outcome == InputOutcome::written && !appServer) {
            // An app-server child keeps its input until its response arrives.
            if (close(input.write.release()) != 0 && errno != EINTR) {
                outcome = InputOutcome::failed;
                error = errno;
            }
        }
        if (outcome == InputOutcome::cancelled) {
            cancelled = true;
        } else if (outcome == InputOutcome::failed) {
            interruption = ProcessRunError::fromSystemError(QStringLiteral("write"), error);
        }
    }
    if (cancelled || interruption) {
        if (child.isRunning()) {
            terminate(child, processID, timings.terminationGrace);
        }
        // A command that exits before taking all its input can end up here with EPIPE; the write
        // error is then reported in place of its output and status. A cancelled run skips this
        // block and goes through the normal collection below.
        if (interruption) {
            standardOutput.finish(0);
            standardError.finish(0);
            input.write.reset();
            controller.detachProcess();
            child.reap();
            sweepGroup(processID, timings.groupSweepGrace);
            handshake->cleanup();
            return std::unexpected(*interruption);
        }
    }

    // Waiting.
    bool timedOut = false;
    bool responseSeen = false;
    if (!cancelled && !appServer) {
        while (child.isRunning()) {
            if (Clock::now() >= runDeadline || controller.isCancellationRequested() ||
                child.waitForExit(ordinaryWaitStep)) {
                break;
            }
        }
        // Read once and used from here on. A cancel outranks a time-out, and a command that ended
        // just at the deadline does not count as timed out.
        cancelled = controller.isCancellationRequested();
        timedOut = !cancelled && child.isRunning() && Clock::now() >= runDeadline;
    } else if (!cancelled) {
        if (child.isRunning()) {
            while (Clock::now() < runDeadline && !controller.isCancellationRequested()) {
                if (standardOutput.sawResponse(appServerResponseID)) {
                    // The end of input tells the server that no more requests will come. It then
                    // has `appServerExitGrace` to leave by itself.
                    input.write.reset();
                    responseSeen = true;
                    break;
                }
                if (child.waitForExit(appServerWaitStep)) {
                    break;
                }
            }
        }
        cancelled = controller.isCancellationRequested();
        if (responseSeen && child.isRunning()) {
            child.waitForExit(timings.appServerExitGrace);
        }
        if (!responseSeen) {
            // With no response, no cancel and the child still running, the deadline is the only
            // reason left for the loop to have ended.
            timedOut = !cancelled && child.isRunning();
        }
    }
    // A server that stays on after its response is ended as well, but `timedOut` remains false
    // because the answer did arrive.
    if (child.isRunning() && (timedOut || cancelled || responseSeen)) {
        terminate(child, processID, timings.terminationGrace);
    }

    // Collection. From here on no signal goes to the process itself; the
    // group is swept once the leader is reaped.
    controller.detachProcess();
    // False only for a child that is still running even after SIGKILL; the destructor of
    // ChildProcess collects that one later.
    const bool ended = child.reap();
    // Comes before the readers finish: processes left in the group may hold the output pipes open,
    // and ending them lets the readers reach end of file.
    sweepGroup(processID, timings.groupSweepGrace);
    ProcessExecutionResult result;
    result.standardOutput = standardOutput.finish(timings.outputDrainTimeout);
    result.standardError = standardError.finish(timings.outputDrainTimeout);
    input.write.reset();
    result.timedOut = timedOut;
    // A cancelled run does not need the status and is still reported as cancelled without it.
    if (ended && child.reapError() && !cancelled) {
        // The status is lost: the command's outcome is unknown, which is no success.
        handshake->cleanup();
        return std::unexpected(
            ProcessRunError::fromSystemError(QStringLiteral("waitpid"), *child.reapError()));
    }
    if (ended && child.waitStatus()) {
        const int waitStatus = *child.waitStatus();
        if (WIFSIGNALED(waitStatus)) {
            // The number alone is ambiguous: 15 can be SIGTERM or a plain exit(15). The
            // termination reason tells them apart.
            result.exitCode = WTERMSIG(waitStatus);
            result.terminationReason = Reason::uncaughtSignal;
        } else {
            result.exitCode = WEXITSTATUS(waitStatus);
            result.terminationReason = Reason::exit;
            result.launcherFailed = launcherReportedFailure(status.read.get());
        }
    }
    // Set last so that it replaces `exit` or `uncaughtSignal`. The exit code stays, so a run
    // cancelled through SIGTERM can show 15 with the reason `cancelled`.
    if (cancelled) {
        result.terminationReason = Reason::cancelled;
    }
    handshake->cleanup();
    return result;
}
