/*
 * Runs real commands through FoundationProcessRunner and checks what comes back: exit status or
 * signal, output, time-outs, cancellation, handshake failures and shutdown. The RunnerTest fixture
 * builds runners that pass a marker on in the environment, and its TearDown uses that marker to
 * look for leftovers. Scripts from the fixtures folder play the commands, and some stand in for a
 * launcher that does not confirm. runTask waits for a result while timers on the event loop cancel
 * runs midway. The last test shuts down the shared registry and so works in a process of its own.
 */
#include "process/foundation_process_runner.h"
#include "process_table.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

using Reason = ProcessExecutionResult::TerminationReason;
using RunResult = std::expected<ProcessExecutionResult, ProcessRunError>;

const QString launcherPath = QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH);
const QString fixtures = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/process");

QString fixture(const char *name) {
    return fixtures + QLatin1Char('/') + QLatin1String(name);
}

// Shortens only these two graces. A test that depends on the handshake limit sets it on the copy
// it gets from here.
ProcessRunnerTimings fastTimings() {
    ProcessRunnerTimings timings;
    timings.terminationGrace = 1.0; // ends early once the process has gone; generous for a busy machine
    timings.appServerExitGrace = 0.3;
    return timings;
}

// Three messages, one to a line. The second has no id, so no response to it is due; the answer to
// the third, with id 2, is the one the runner waits for.
const QByteArray appServerRequests = "{\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
                                     "{\"method\":\"initialized\"}\n"
                                     "{\"id\":2,\"method\":\"thread/list\",\"params\":{}}\n";

// Gives -1 when the file cannot be opened and 0 when its text is not a number, because toInt
// returns 0 on failure. Neither is the ID of a process that a test started.
pid_t readProcessID(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return static_cast<pid_t>(file.readAll().trimmed().toInt());
}

// Collects what follows `key=` on the lines that start with it, in order. A key printed several
// times gives a list: `arg=two words` and then `arg=` give "two words" and an empty string, so
// empty arguments are not lost.
QStringList valuesOf(const QByteArray &output, const QString &key) {
    QStringList values;
    for (const auto &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            values.append(line.mid(key.size() + 1));
        }
    }
    return values;
}

// Calls `action` from the event loop as soon as every file in `paths` exists.
void whenFilesExist(const QStringList &paths, std::function<void()> action) {
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, paths, action = std::move(action)] {
        for (const auto &path : paths) {
            if (!QFile::exists(path)) {
                return;
            }
        }
        // Stopped before the action runs, so that an action that lets the event loop turn cannot
        // be started a second time.
        timer->stop();
        // The timer is still emitting its own signal here, so it may only be deleted later, from
        // the event loop.
        timer->deleteLater();
        action();
    });
    timer->start(5);
}

// Every test runs with its own temp folder (for the handshake folders) and
// marks its commands' environment, so that it can check afterwards that no
// command, grandchild, zombie or handshake folder is left behind.
class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedTemp = qgetenv("TMPDIR");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // difference is kept separately for TearDown.
        m_tempWasSet = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tempFolder.path()));
        // The process ID keeps parallel runs of this program apart and the counter keeps tests
        // within one run apart. The second test in process 4711 gets
        // `PEBBLEWRIGHT_TEST_RUN=4711-2`.
        static int counter = 0;
        m_marker =
            "PEBBLEWRIGHT_TEST_RUN=" + QByteArray::number(getpid()) + "-" + QByteArray::number(++counter);
    }

    // The checks are EXPECT and not ASSERT, so that a leftover process or folder is reported and
    // TMPDIR is still put back for the next test.
    void TearDown() override {
        EXPECT_TRUE(waitUntil([&] {
            return ProcessTable::processesWithEnvironmentEntry(m_marker).isEmpty();
        })) << "a command or one of its children outlived its run";
        // Also covers children without the marker, and zombies, which have ended but still wait
        // for their parent to collect them.
        EXPECT_TRUE(waitUntil([] { return ProcessTable::childrenOfThisProcess().isEmpty(); }))
            << "a child was not reaped";
        const auto leftovers = QDir(m_tempFolder.path())
                                   .entryList({QStringLiteral("Pebblewright-Launch-*")},
                                              QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
        if (m_tempWasSet) {
            qputenv("TMPDIR", m_savedTemp);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    // Splits the marker at its `=` into name and value and adds it to a copy of this process's
    // environment. Descendants inherit the environment, so the marker also finds a grandchild
    // whose parent has already gone.
    ProcessEnvironment baseEnvironment(const std::optional<QByteArray> &path = std::nullopt) const {
        auto environment = currentProcessEnvironment();
        const qsizetype separator = m_marker.indexOf('=');
        environment[m_marker.left(separator)] = m_marker.mid(separator + 1);
        if (path) {
            environment["PATH"] = *path;
        }
        return environment;
    }

    // Without a registry from the caller the runner gets a fresh one. A registry that has been
    // shut down refuses new runs, so sharing one between tests would make later tests fail.
    FoundationProcessRunner makeRunner(std::optional<QString> launcher = launcherPath,
                                       ProcessRunnerTimings timings = fastTimings(),
                                       std::shared_ptr<ActiveProcessRegistry> registry = nullptr) const {
        return FoundationProcessRunner(std::move(launcher), timings,
                                       registry ? registry : std::make_shared<ActiveProcessRegistry>(),
                                       baseEnvironment());
    }

    RunResult run(FoundationProcessRunner &runner, const QString &executable,
                  const QStringList &arguments = {}, const std::optional<QByteArray> &input = std::nullopt,
                  double timeout = 10.0) {
        return runTask(runner.run(executable, arguments, input, timeout));
    }

    // Takes the tests' own scripts and process ID files, apart from the folder in which TearDown
    // looks for handshake folders.
    QTemporaryDir m_scratch;
    QTemporaryDir m_tempFolder;
    QByteArray m_savedTemp;
    bool m_tempWasSet = false;
    QByteArray m_marker;
};

} // namespace

TEST_F(RunnerTest, CommandRunsInItsOwnGroupWithACleanStartAndOnlyItsPipes) {
    // Things of ours that must not reach the command: an ignored signal and a
    // descriptor opened without close-on-exec.
    const auto previousHandler = std::signal(SIGUSR2, SIG_IGN);
    const QString leakyPath = m_scratch.filePath(QStringLiteral("leaky"));
    const int leaky = open(QFile::encodeName(leakyPath).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaky, 0);

    // The base path holds an empty entry, `.`, a relative folder and /bin twice, so that the PATH
    // check below covers the filtering in a real run.
    auto runner =
        FoundationProcessRunner(launcherPath, fastTimings(), std::make_shared<ActiveProcessRegistry>(),
                                baseEnvironment(QByteArray("/bin::.:/usr/bin:/bin:relative/bin")));
    // Two arguments that look like options, one with a space and an empty one: they have to arrive
    // as they are, without being taken as options, split or dropped.
    const QStringList arguments{QStringLiteral("--handshake-directory"), QStringLiteral("-x"),
                                QStringLiteral("two words"), QString()};
    const auto result = run(runner, fixture("print_identity.sh"), arguments);
    close(leaky);
    std::signal(SIGUSR2, previousHandler);

    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->terminationReason, Reason::exit);
    EXPECT_FALSE(result->timedOut);
    EXPECT_FALSE(result->launcherFailed);
    EXPECT_TRUE(result->standardError.isEmpty()) << result->standardError.toStdString();
    const auto &output = result->standardOutput;
    // A process whose group ID equals its own ID leads that group. A signal to the group then
    // reaches the command and its descendants but not this application.
    EXPECT_EQ(valuesOf(output, QStringLiteral("pgid")), valuesOf(output, QStringLiteral("pid")));
    EXPECT_EQ(valuesOf(output, QStringLiteral("arg")), QStringList{fixture("print_identity.sh")} + arguments);
    EXPECT_EQ(valuesOf(output, QStringLiteral("status_fd")), QStringList{QStringLiteral("unset")});
    // The script's folder comes first. Of the base path, the empty, `.` and relative entries go
    // and the second /bin is dropped, which leaves /bin and /usr/bin.
    EXPECT_EQ(valuesOf(output, QStringLiteral("path")),
              QStringList{fixtures + QStringLiteral(":/bin:/usr/bin")});
    EXPECT_EQ(valuesOf(output, QStringLiteral("cwd")), QStringList{QDir::currentPath()});
    // The kernel shows these masks in hex with one bit per signal, so all zeros means that no
    // signal is blocked and, in the next check, that none is ignored.
    EXPECT_EQ(valuesOf(output, QStringLiteral("SigBlk:")), QStringList{QStringLiteral("0000000000000000")});
    EXPECT_EQ(valuesOf(output, QStringLiteral("SigIgn:")), QStringList{QStringLiteral("0000000000000000")});
    int listed = 0;
    for (const auto &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        // Lines with an arrow are the listing of open descriptors. From `... 1 -> pipe:[123]` the
        // last word before the arrow gives the number 1, and the text 4 characters on, past " ->
        // ", gives the target `pipe:[123]`.
        const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
        if (arrow < 0) {
            continue;
        }
        ++listed;
        const int number = line.left(arrow).section(QLatin1Char(' '), -1).toInt();
        const QString target = line.mid(arrow + 4);
        EXPECT_NE(target, leakyPath);
        // The shell keeps its script and saved descriptors at 10 and above.
        EXPECT_TRUE(number <= 2 || number >= 10) << line.toStdString();
        if (number <= 2) {
            EXPECT_TRUE(target.startsWith(QStringLiteral("pipe:"))) << line.toStdString();
        }
    }
    // Without this, a listing that came out empty would pass the loop with nothing checked.
    EXPECT_GE(listed, 3);
}

TEST_F(RunnerTest, StandardInputReachesTheCommand) {
    auto runner = makeRunner();
    const auto result = run(runner, QStringLiteral("/bin/cat"), {}, QByteArray("hello\nworld"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, QByteArray("hello\nworld"));
    EXPECT_EQ(result->exitCode, 0);
}

TEST_F(RunnerTest, ExitStatusIsReportedAndLauncherFailuresAreMarked) {
    auto runner = makeRunner();
    const auto missing = run(runner, m_scratch.filePath(QStringLiteral("no-such-command")));
    ASSERT_TRUE(missing);
    // A missing command is a result and not an error, because the launcher itself did start. It
    // reports the failed execv on standard error and exits with 69.
    EXPECT_EQ(missing->exitCode, 69);
    EXPECT_EQ(missing->terminationReason, Reason::exit);
    EXPECT_EQ(missing->standardError, "execv: " + QByteArray(std::strerror(ENOENT)) + "\n");
    EXPECT_TRUE(missing->launcherFailed);

    // 69 is also the launcher's own status in the case above. A command may exit with the same
    // number, so launcherFailed cannot rest on the status alone.
    for (const int status : {0, 3, 69, 71}) {
        SCOPED_TRACE(status);
        const auto result = run(runner, fixture("exit_with.sh"), {QString::number(status)});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, status);
        EXPECT_EQ(result->terminationReason, Reason::exit);
        EXPECT_EQ(result->standardError, QByteArray("own status\n"));
        EXPECT_FALSE(result->launcherFailed);
    }
}

TEST_F(RunnerTest, OutputBeyondTheCapsIsDroppedWithoutStallingTheCommand) {
    auto runner = makeRunner();
    const auto result = run(runner, fixture("big_output.sh"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->terminationReason, Reason::exit);
    EXPECT_FALSE(result->timedOut);
    // The caps are 4 MiB (4194304 bytes) for standard output and 256 KiB (262144 bytes) for
    // standard error. What goes beyond them still has to be read and thrown away: a full pipe
    // would block the command's next write, and it would not reach its exit with 0.
    EXPECT_EQ(result->standardOutput, QByteArray(4 * 1024 * 1024, 'o'));
    EXPECT_EQ(result->standardError, QByteArray(256 * 1024, 'e'));
}

TEST_F(RunnerTest, TimeOutEndsTheCommandAndEverythingItStarted) {
    auto runner = makeRunner();
    const QString pidFile = m_scratch.filePath(QStringLiteral("grandchild"));
    QElapsedTimer timer;
    timer.start();
    // The 2 s must be long enough for the script to start its grandchild and write the process ID,
    // since both are checked after the run.
    const auto result = run(runner, fixture("sleep_with_grandchild.sh"), {pidFile}, std::nullopt, 2.0);
    ASSERT_TRUE(result);
    EXPECT_LT(timer.elapsed(), 20000); // ended by the time-out, not by the script's 30 s
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->terminationReason, Reason::uncaughtSignal);
    // When a signal ended the command, exitCode holds the signal number and not an exit status, so
    // it must be read together with terminationReason.
    EXPECT_EQ(result->exitCode, SIGTERM);
    EXPECT_EQ(result->standardOutput, QByteArray("started\n"));
    const pid_t grandchild = readProcessID(pidFile);
    ASSERT_GT(grandchild, 0);
    // Asked once, without waiting: the grandchild has to be gone by the time the run returns its
    // result.
    EXPECT_FALSE(ProcessTable::isAlive(grandchild));
}

TEST_F(RunnerTest, CommandIgnoringSigtermIsKilled) {
    const QString script = m_scratch.filePath(QStringLiteral("stubborn.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty trap makes the shell ignore SIGTERM, and the sleeps it starts inherit that, so
    // SIGTERM to the whole group ends nothing. The loop would go on for good.
    file.write("#!/bin/sh\ntrap '' TERM\necho stubborn\nwhile :; do sleep 0.05; done\n");
    // Has to come before the run: it flushes the text, and Linux refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto runner = makeRunner();
    const auto result = run(runner, script, {}, std::nullopt, 2.0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->terminationReason, Reason::uncaughtSignal);
    // The result names the signal that really ended the command. SIGKILL here shows that the
    // runner went further once SIGTERM had no effect within the grace, 1 s with fastTimings.
    EXPECT_EQ(result->exitCode, SIGKILL);
    EXPECT_EQ(result->standardOutput, QByteArray("stubborn\n"));
}

TEST_F(RunnerTest, WhatTheCommandLeavesRunningInItsGroupIsSwept) {
    auto runner = makeRunner();
    const QString pidFile = m_scratch.filePath(QStringLiteral("background"));
    const auto result = run(runner, fixture("leave_background.sh"), {pidFile});
    ASSERT_TRUE(result);
    // The command's own exit with 0 stays the result, although a process it left behind is ended
    // afterwards.
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->terminationReason, Reason::exit);
    const pid_t background = readProcessID(pidFile);
    ASSERT_GT(background, 0);
    EXPECT_FALSE(ProcessTable::isAlive(background));
}

TEST_F(RunnerTest, InputThatTheCommandNeverReadsCannotHoldTheRunPastItsTimeOut) {
    auto runner = makeRunner();
    QElapsedTimer timer;
    timer.start();
    // 1 MiB is far more than a pipe holds (64 KiB by default on Linux) and sleep does not read, so
    // the write cannot finish. The 0.3 s time-out has to end the run while input is still waiting.
    const auto result =
        run(runner, QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, QByteArray(1024 * 1024, 'x'), 0.3);
    ASSERT_TRUE(result);
    EXPECT_LT(timer.elapsed(), 20000); // not the 30 s of the command
    EXPECT_TRUE(result->timedOut);
}

TEST_F(RunnerTest, InputToACommandThatAlreadyExitedFailsWithoutHarmingTheApplication) {
    auto runner = makeRunner();
    const auto result = run(runner, QStringLiteral("/bin/true"), {}, QByteArray(1024 * 1024, 'x'));
    // The command exits with 0 without reading, yet the run is an error, because its input could
    // not be delivered. Writing to a pipe without a reader also raises SIGPIPE, which by default
    // ends the writing process; this test going on shows that it did not.
    ASSERT_FALSE(result);
    // A failure from the system carries its errno and no runnerError, which is how callers tell it
    // from the runner's own errors.
    EXPECT_FALSE(result.error().runnerError.has_value());
    EXPECT_EQ(result.error().systemErrorNumber, EPIPE);
}

TEST_F(RunnerTest, AppServerInputStaysOpenUntilTheResponseWithIdTwo) {
    auto runner = makeRunner();
    // The first argument `app-server` is what makes the runner hold the input open; the last one
    // tells the fake script how to behave.
    const QStringList appServer{QStringLiteral("app-server"), QStringLiteral("--stdio"),
                                QStringLiteral("answer")};
    const auto answered = run(runner, fixture("fake_app_server.sh"), appServer, appServerRequests, 5.0);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->timedOut);
    // A normal exit with 0 shows that the fake was left to finish after its answer and was not
    // ended by a signal.
    EXPECT_EQ(answered->terminationReason, Reason::exit);
    EXPECT_EQ(answered->exitCode, 0);
    EXPECT_TRUE(answered->standardOutput.contains("{\"id\":2,\"result\""));

    // Any other first argument closes the input at once, so the same fake
    // never gets to answer.
    const QStringList other{QStringLiteral("other"), QStringLiteral("--stdio"), QStringLiteral("answer")};
    const auto closed = run(runner, fixture("fake_app_server.sh"), other, appServerRequests, 5.0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->exitCode, 0);
    // The fake still answers request 1, which shows that the requests were delivered in full and
    // that only the early end of input kept back the answer to request 2.
    EXPECT_TRUE(closed->standardOutput.contains("{\"id\":1,"));
    EXPECT_FALSE(closed->standardOutput.contains("{\"id\":2,"));
}

TEST_F(RunnerTest, AppServerWithoutAWellFormedResponseTimesOut) {
    auto runner = makeRunner();
    // In neither mode does a line count as the response with id 2, so the input stays open and the
    // 0.8 s time-out ends the run. The output up to then, with the answer to request 1, is kept.
    for (const char *mode : {"silent", "malformed"}) {
        SCOPED_TRACE(mode);
        const QStringList arguments{QStringLiteral("app-server"), QStringLiteral("--stdio"),
                                    QString::fromLatin1(mode)};
        const auto result = run(runner, fixture("fake_app_server.sh"), arguments, appServerRequests, 0.8);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->timedOut);
        EXPECT_EQ(result->terminationReason, Reason::uncaughtSignal);
        EXPECT_TRUE(result->standardOutput.contains("{\"id\":1,"));
    }
}

TEST_F(RunnerTest, LauncherThatNeverConfirmsFailsTheHandshake) {
    ProcessRunnerTimings timings = fastTimings();
    timings.processGroupHandshakeTimeout = 0.3;
    // Two ways of not confirming: the first script keeps running past the limit, the second exits
    // without having confirmed. Both have to come back as the same handshake error.
    for (const char *launcher : {"never_ready.sh", "exit_with.sh"}) {
        SCOPED_TRACE(launcher);
        auto runner = makeRunner(fixture(launcher), timings);
        QElapsedTimer timer;
        timer.start();
        const auto result = run(runner, QStringLiteral("/bin/true"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  ProcessRunError::fromRunnerError(ProcessRunnerError::processGroupHandshakeFailed));
        EXPECT_LT(timer.elapsed(), 20000); // the 0.3 s limit, not the launcher's 30 s
    }
}

TEST_F(RunnerTest, LauncherThatCannotBeStartedIsAPlatformError) {
    // Here the launcher is missing and not the command, so nothing ran that could report an exit
    // status. The failed start comes back as an error with ENOENT, unlike the exit with 69 for a
    // missing command.
    auto runner = makeRunner(m_scratch.filePath(QStringLiteral("no-launcher")));
    const auto result = run(runner, QStringLiteral("/bin/true"));
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().runnerError.has_value());
    EXPECT_EQ(result.error().systemErrorNumber, ENOENT);
}

TEST_F(RunnerTest, NoLauncherFoundFailsAfterTheTimeOutChecks) {
    // Given no path, the runner looks for a launcher itself, so this case can only be tested where
    // that search finds none.
    if (FoundationProcessRunner::processLauncherPath()) {
        GTEST_SKIP() << "a launcher is installed on this machine";
    }
    auto runner = makeRunner(std::nullopt);
    // Both faults are present here, a time-out of 0 and no launcher. The time-out is reported, so
    // it is checked first.
    EXPECT_EQ(run(runner, QStringLiteral("/bin/true"), {}, std::nullopt, 0).error(),
              ProcessRunError::fromRunnerError(ProcessRunnerError::invalidTimeout));
    EXPECT_EQ(run(runner, QStringLiteral("/bin/true")).error(),
              ProcessRunError::fromRunnerError(ProcessRunnerError::processLauncherUnavailable));
}

TEST_F(RunnerTest, BlockingProcedureChecksItsInputsInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first row breaks both limits and expects the time-out error, which fixes the order. NaN
    // has rows of its own because it compares false with every number, so a check such as `timeout
    // <= 0` would let it pass.
    const struct {
        double timeout;
        double handshakeTimeout;
        ProcessRunnerError expected;
    } cases[] = {
        {0, 0, ProcessRunnerError::invalidTimeout},
        {-1, 2, ProcessRunnerError::invalidTimeout},
        {nan, 2, ProcessRunnerError::invalidTimeout},
        {1, 0, ProcessRunnerError::invalidProcessGroupHandshakeTimeout},
        {1, nan, ProcessRunnerError::invalidProcessGroupHandshakeTimeout},
    };
    for (const auto &c : cases) {
        ProcessTerminationController controller;
        // Cancelled in advance, so that a wrong input has to be reported even when the run would
        // not have started anyway.
        controller.requestCancellation();
        ProcessRunnerTimings timings;
        timings.processGroupHandshakeTimeout = c.handshakeTimeout;
        const auto result = FoundationProcessRunner::runSynchronously(
            {QStringLiteral("/bin/true"), {}, std::nullopt, c.timeout}, controller, launcherPath, timings,
            {});
        EXPECT_EQ(result.error(), ProcessRunError::fromRunnerError(c.expected));
    }

    // Already cancelled: nothing starts, not even a missing launcher is noticed.
    ProcessTerminationController cancelled;
    cancelled.requestCancellation();
    const auto result =
        FoundationProcessRunner::runSynchronously({QStringLiteral("/bin/true"), {}, std::nullopt, 1.0},
                                                  cancelled, std::nullopt, ProcessRunnerTimings{}, {});
    ASSERT_TRUE(result);
    // Exit code -1 marks a run without a process; a real exit status lies between 0 and 255.
    EXPECT_EQ(*result, (ProcessExecutionResult{{}, {}, -1, false, Reason::cancelled}));
}

TEST_F(RunnerTest, CancellationBeforeTheHandshakeStartsNothingAndReturnsNoOutput) {
    ProcessRunnerTimings timings = fastTimings();
    // Raised well above the 100 ms after which the cancellation comes, so that the run is still in
    // its handshake then and does not fail on the limit first.
    timings.processGroupHandshakeTimeout = 10.0;
    auto runner = makeRunner(fixture("never_ready.sh"), timings);
    ProcessCancellation cancellation;
    QTimer::singleShot(100, [&] { cancellation.cancel(); });
    QElapsedTimer timer;
    timer.start();
    const auto result =
        runTask(runner.run(fixture("print_then_sleep.sh"), {}, std::nullopt, 10.0, cancellation));
    ASSERT_TRUE(result);
    EXPECT_LT(timer.elapsed(), 9000); // the cancellation, not the 10 s handshake limit
    EXPECT_EQ(result->terminationReason, Reason::cancelled);
    EXPECT_FALSE(result->timedOut);
    // The script would have printed at once had it started, so empty output shows that the
    // launcher did not go on to the command.
    EXPECT_TRUE(result->standardOutput.isEmpty());
    EXPECT_TRUE(result->standardError.isEmpty());

    // A cancellation made before the run leaves nothing to start.
    const auto early =
        runTask(runner.run(fixture("print_then_sleep.sh"), {}, std::nullopt, 10.0, cancellation));
    // The cancellation from the first half is used again: it stays set once made, so this run has
    // it from the start.
    ASSERT_TRUE(early);
    EXPECT_EQ(*early, (ProcessExecutionResult{{}, {}, -1, false, Reason::cancelled}));
}

TEST_F(RunnerTest, CancellationAfterTheAcknowledgementKeepsTheOutputSoFar) {
    auto runner = makeRunner();
    ProcessCancellation cancellation;
    const QString printed = m_scratch.filePath(QStringLiteral("printed"));
    // Waits for the file from the script and not for a fixed time, so the command is surely past
    // the handshake even on a slow machine. The expected output relies on the script printing
    // before it creates the file.
    whenFilesExist({printed}, [&] { cancellation.cancel(); });
    const auto result =
        runTask(runner.run(fixture("print_then_sleep.sh"), {printed}, std::nullopt, 10.0, cancellation));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->terminationReason, Reason::cancelled);
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->standardOutput, QByteArray("before\n"));
}

TEST_F(RunnerTest, QuitSweepCancelsEveryLiveRunAndRefusesNewOnes) {
    auto registry = std::make_shared<ActiveProcessRegistry>();
    auto runner = makeRunner(launcherPath, fastTimings(), registry);
    const QString firstPid = m_scratch.filePath(QStringLiteral("first"));
    const QString secondPid = m_scratch.filePath(QStringLiteral("second"));
    // Both runs must get under way before the first one is awaited. The sweep waits for both
    // files, so a second run that started only when awaited would leave the first to run its full
    // time.
    auto first = runner.run(fixture("sleep_with_grandchild.sh"), {firstPid}, std::nullopt, 30.0);
    auto second = runner.run(fixture("sleep_with_grandchild.sh"), {secondPid}, std::nullopt, 30.0);

    // Stays -1 if the action does not run, and the later check for at least 0 then fails instead
    // of accepting a time that was not measured.
    qint64 sweepMilliseconds = -1;
    whenFilesExist({firstPid, secondPid}, [&] {
        QElapsedTimer timer;
        timer.start();
        // Blocks the event loop until it returns, so the time measured here is how long quitting
        // would hold up the application.
        registry->terminateAll();
        sweepMilliseconds = timer.elapsed();
    });
    const auto firstResult = runTask(std::move(first));
    const auto secondResult = runTask(std::move(second));
    for (const auto *result : {&firstResult, &secondResult}) {
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->terminationReason, Reason::cancelled);
        EXPECT_FALSE((*result)->timedOut);
        EXPECT_EQ((*result)->standardOutput, QByteArray("started\n"));
    }
    EXPECT_GE(sweepMilliseconds, 0);
    EXPECT_LT(sweepMilliseconds, 2250);
    EXPECT_FALSE(ProcessTable::isAlive(readProcessID(firstPid)));
    EXPECT_FALSE(ProcessTable::isAlive(readProcessID(secondPid)));

    // Shutting down is reported before any other check.
    EXPECT_EQ(run(runner, QStringLiteral("/bin/true"), {}, std::nullopt, 0).error(),
              ProcessRunError::fromRunnerError(ProcessRunnerError::shuttingDown));
}

// Builds the runner from the launcher path alone, which leaves it on the shared registry that
// terminateAllProcesses acts on; the RunnerTest cases hand in their own. The child exits with 0
// only if the live run was cancelled and the next one refused. It leaves through _Exit, which
// skips static destructors and exit handlers.
TEST(SharedRegistryDeathTest, TerminateAllProcessesShutsTheSharedRunnerDown) {
    // In this style the child starts the program again from the beginning instead of going on from
    // a fork, so it does not inherit locks held by threads that do not exist in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a fresh copy of this program, since the shared registry never reopens.
    EXPECT_EXIT(
        {
            FoundationProcessRunner runner(launcherPath);
            auto live = runner.run(fixture("print_then_sleep.sh"), {}, std::nullopt, 30.0);
            QTimer::singleShot(300, [] { FoundationProcessRunner::terminateAllProcesses(); });
            const auto cancelled = runTask(std::move(live));
            const auto refused = runTask(runner.run(QStringLiteral("/bin/true"), {}, std::nullopt, 1.0));
            const bool ok = cancelled && cancelled->terminationReason == Reason::cancelled && !refused &&
                            refused.error().isRunnerError(ProcessRunnerError::shuttingDown);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
