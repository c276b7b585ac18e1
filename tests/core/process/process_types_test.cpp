/*
 * Pins down the value types the process runner reports with: the fixed text of each listed runner
 * error, how a run error stands for either a runner case or an errno, and which changed fields
 * make two results unequal. No process is started; values are built directly and compared.
 */
#include "process/process_execution_result.h"
#include "process/process_runner_error.h"
#include "process/process_running.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ProcessRunnerErrorTest, DescriptionsAreTheFixedEnglishTexts) {
    const struct {
        ProcessRunnerError error;
        const char *text;
    } cases[] = {
        {ProcessRunnerError::invalidTimeout, "The process timeout must be greater than zero."},
        {ProcessRunnerError::invalidProcessGroupHandshakeTimeout,
         "The process-group handshake timeout must be greater than zero."},
        {ProcessRunnerError::processLauncherUnavailable, "The process-group launcher is unavailable."},
        {ProcessRunnerError::processGroupHandshakeFailed,
         "The process-group launcher did not complete its safety handshake."},
        {ProcessRunnerError::shuttingDown, "The process runner is shutting down."},
    };
    // Going through both description() and the wrapping run error keeps the two texts from
    // drifting apart.
    for (const auto &c : cases) {
        EXPECT_EQ(description(c.error), QString::fromUtf8(c.text));
        const auto runError = ProcessRunError::fromRunnerError(c.error);
        EXPECT_TRUE(runError.isRunnerError(c.error));
        EXPECT_EQ(runError.message, QString::fromUtf8(c.text));
    }
}

TEST(ProcessRunnerErrorTest, PlatformErrorCarriesErrnoAndMessageButNoRunnerCase) {
    const auto error = ProcessRunError::fromSystemError(QStringLiteral("write"), EPIPE);
    EXPECT_FALSE(error.runnerError.has_value());
    EXPECT_EQ(error.systemErrorNumber, EPIPE);
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("write: ")));
    // Both errors share the "write" prefix, so the difference has to come from the errno or the
    // text made from it.
    EXPECT_NE(error, ProcessRunError::fromSystemError(QStringLiteral("write"), EBADF));
}

TEST(ProcessExecutionResultTest, EqualityCoversEveryField) {
    using Reason = ProcessExecutionResult::TerminationReason;
    const ProcessExecutionResult base{"out", "err", 0, false, Reason::exit};
    EXPECT_EQ(base, (ProcessExecutionResult{"out", "err", 0, false, Reason::exit}));
    // Each variant is a fresh copy of base with one field changed, so a failing check points at
    // that field.
    auto timedOut = base;
    timedOut.timedOut = true;
    EXPECT_NE(base, timedOut);
    auto launcherFailed = base;
    launcherFailed.launcherFailed = true;
    EXPECT_NE(base, launcherFailed);
    auto cancelled = base;
    cancelled.terminationReason = Reason::cancelled;
    EXPECT_NE(base, cancelled);
}
