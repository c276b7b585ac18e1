/*
 * Checks that a command's exit status is either read correctly or reported as missing, even when
 * SIGCHLD is ignored or another waiter took the status. The first two tests are one scenario in
 * two processes: the outer one restarts this program with a variable set, and the inner one runs
 * real commands there. The last test works on ChildProcess directly.
 */
#include "process/child_process.h"
#include "process/foundation_process_runner.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *innerVariable = "PEBBLEWRIGHT_TEST_STARTED_WITH_SIGCHLD_IGNORED";

// A parent that ignores SIGCHLD (some session managers and launchers do) hands that on to
// this process. The inner case runs in such a process: this test program, started again
// by the outer case with SIGCHLD ignored.
TEST(IgnoredChildSignal, InnerRunStillReadsTheExitStatus) {
    if (!qEnvironmentVariableIsSet(innerVariable)) {
        GTEST_SKIP() << "run by IgnoredChildSignal.FailingCommandIsNotReportedAsSuccess";
    }
    // A null new action only reads the current setting. Without this check the inner run could
    // pass under the default setting and prove nothing.
    struct sigaction inherited = {};
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &inherited), 0);
    ASSERT_EQ(inherited.sa_handler, SIG_IGN) << "the outer case did not start this process as intended";

    FoundationProcessRunner runner(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH));
    struct Case {
        const char *program;
        std::int64_t exitCode;
    };
    // With SIGCHLD ignored the kernel discards the status of ended children and waitpid fails with
    // ECHILD. A lost status could then pass for 0, which /bin/false would show.
    for (const Case &c : {Case{"/bin/false", 1}, Case{"/bin/true", 0}}) {
        SCOPED_TRACE(c.program);
        const auto result = runTask(runner.run(QString::fromLatin1(c.program), {}, std::nullopt, 30.0));
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result->terminationReason, ProcessExecutionResult::TerminationReason::exit);
        EXPECT_EQ(result->exitCode, c.exitCode);
    }
}

TEST(IgnoredChildSignal, FailingCommandIsNotReportedAsSuccess) {
    if (qEnvironmentVariableIsSet(innerVariable)) {
        GTEST_SKIP() << "this is the inner run";
    }
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(innerVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before exec. An ignored signal stays ignored across exec.
    inner.setChildProcessModifier([] { ::signal(SIGCHLD, SIG_IGN); });
    inner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IgnoredChildSignal.InnerRunStillReadsTheExitStatus")});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // A skipped inner test also exits with 0, so the exit code alone would not show that it ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(ChildProcessReap, AStatusCollectedElsewhereIsAnErrorNotExitZero) {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(nothing, 0);
    auto child = ChildProcess::spawn("/bin/false", {"/bin/false"}, {}, {nothing, nothing, nothing, -1});
    close(nothing);
    ASSERT_TRUE(child.has_value());
    // Someone else collects the status first.
    int status = 0;
    ASSERT_EQ(waitpid(child->processID(), &status, 0), child->processID());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 1);

    // The process is gone, so reaping counts as done; the empty status and ECHILD tell this apart
    // from an exit with 0.
    EXPECT_TRUE(child->reap());
    EXPECT_FALSE(child->waitStatus().has_value());
    EXPECT_EQ(child->reapError(), ECHILD);
}

} // namespace
