/*
 * Drives CodexBridge against a fake command and checks the arguments it passes, the outcome it
 * derives from how a run ended, how it finds the executable and how it shortens error text. In a
 * queue call, control goes from input checks to the resolver callback, then to the process runner,
 * and last to the exit code and error output. The tests stop a request at different stages of that
 * path and count the fake's calls to show how far it got. The outcomes keep "failed", where the
 * message was not delivered, apart from "unknown", where it may have been.
 */
#include "bridge_fixture.h"
#include "process/foundation_process_runner.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Expected outcomes are built from the enum's own text, so a reworded diagnostic needs no edit in
// the tables below.
QString sentence(QueueDeliveryDiagnostic diagnostic) {
    return rawValue(diagnostic);
}

// Stands in for a runner that cannot start anything (missing launcher, failed handshake).
class RefusingRunner : public ProcessRunning {
public:
    explicit RefusingRunner(ProcessRunError error)
        : m_error(std::move(error)) {}
    QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &, const QStringList &, const std::optional<QByteArray> &, double) override {
        // The arguments are ignored and the stored error is copied, not moved, so one instance can
        // refuse any number of runs with the same error.
        co_return std::unexpected(m_error);
    }

private:
    ProcessRunError m_error;
};

} // namespace

TEST(CodexBridgeQueue, PassesValuesInTheAttachedFormExactlyAsGiven) {
    // An absent image list selects the two-argument queue call, while a present but empty one
    // selects the image form. The two treat blank text differently, so an empty list cannot stand
    // for "no images" here.
    struct Case {
        const char *name;
        QString message;
        std::optional<QStringList> images;
        QStringList expected;
    };
    // Option and value travel as one argument joined by "=". Passed separately, a message such as
    // "--help" or "- fix the bug" could be read by the command as an option of its own.
    const QString thread = QStringLiteral("--thread=") + taskId;
    // The text reaches the command untrimmed, so "  padded  " keeps its four spaces. The exception
    // is blank text in the image form: " \n" and "" both become "Image attachment", with or
    // without an image after it.
    const Case cases[] = {
        {"plain",
         QStringLiteral("Ship it"),
         std::nullopt,
         {QStringLiteral("queue"), thread, QStringLiteral("--message=Ship it")}},
        {"markdown list",
         QStringLiteral("- fix the bug\n- add a test"),
         std::nullopt,
         {QStringLiteral("queue"), thread, QStringLiteral("--message=- fix the bug\n- add a test")}},
        {"option lookalike",
         QStringLiteral("--help"),
         std::nullopt,
         {QStringLiteral("queue"), thread, QStringLiteral("--message=--help")}},
        {"spaces kept",
         QStringLiteral("  padded  "),
         std::nullopt,
         {QStringLiteral("queue"), thread, QStringLiteral("--message=  padded  ")}},
        {"two images",
         QStringLiteral("look"),
         QStringList{QStringLiteral("/tmp/a b.png"), QStringLiteral("-b.jpg")},
         {QStringLiteral("queue"), thread, QStringLiteral("--message=look"),
          QStringLiteral("--image=/tmp/a b.png"), QStringLiteral("--image=-b.jpg")}},
        {"blank text with image",
         QStringLiteral(" \n"),
         QStringList{QStringLiteral("/tmp/x.png")},
         {QStringLiteral("queue"), thread, QStringLiteral("--message=Image attachment"),
          QStringLiteral("--image=/tmp/x.png")}},
        {"image form without images",
         QStringLiteral(""),
         QStringList{},
         {QStringLiteral("queue"), thread, QStringLiteral("--message=Image attachment")}},
    };
    for (const auto &c : cases) {
        FakeCodex codex;
        CodexBridge bridge = bridgeFor(codex);
        // Calling through the base interface checks that both overloads can be reached there, as a
        // caller holding only a CodexBridging would use them.
        CodexBridging &seam = bridge;
        const QueueDeliveryOutcome outcome = c.images ? runTask(seam.queue(c.message, taskId, *c.images))
                                                      : runTask(seam.queue(c.message, taskId));
        EXPECT_EQ(outcome, QueueDeliveryOutcome::queued(0)) << c.name;
        EXPECT_EQ(codex.calls(), 1) << c.name;
        EXPECT_EQ(codex.arguments(1), c.expected) << c.name;
        // The message travels on the command line alone; nothing may be written to the command's
        // input as well.
        EXPECT_TRUE(codex.standardInput(1).isEmpty()) << c.name;
    }
}

TEST(CodexBridgeQueue, TurnsHowTheCommandEndedIntoTheOutcome) {
    struct Case {
        const char *name;
        int exitCode;
        QByteArray standardError;
        bool signal;
        bool hang;
        QueueDeliveryOutcome expected;
    };
    using D = QueueDeliveryDiagnostic;
    // Error text is matched without regard to case and decides between failed and unknown. The
    // unsupported check comes first: "unknown subcommand; thread not found" satisfies two rules
    // and must give queueUnsupported. "Thread ... does not exist" is recognised but "Task ... does
    // not exist" is not, and an unrecognised non-zero exit becomes unknown, with no exit code in
    // the outcome.
    const Case cases[] = {
        {"exit 0 with error text", 0, "warning: slow disk\n", false, false, QueueDeliveryOutcome::queued(0)},
        {"unknown command", 2, "error: Unknown Command 'queue'\n", false, false,
         QueueDeliveryOutcome::failed(2, sentence(D::queueUnsupported))},
        {"old tool rejects the option", 2, "error: unexpected argument '--thread' found\n", false, false,
         QueueDeliveryOutcome::failed(2, sentence(D::queueUnsupported))},
        {"unsupported wins over missing thread", 3, "unknown subcommand; thread not found", false, false,
         QueueDeliveryOutcome::failed(3, sentence(D::queueUnsupported))},
        {"permission", 1, "Error: Operation not permitted (os error 1)", false, false,
         QueueDeliveryOutcome::failed(1, sentence(D::permissionDenied))},
        {"missing thread", 1, "Error: Thread 6F9619FF does not exist\n", false, false,
         QueueDeliveryOutcome::failed(1, sentence(D::targetUnavailable))},
        {"no rollout", 4, "thread: no rollout found", false, false,
         QueueDeliveryOutcome::failed(4, sentence(D::targetUnavailable))},
        {"missing task is not recognised", 1, "Error: Task 6F9619FF does not exist\n", false, false,
         QueueDeliveryOutcome::unknown(sentence(D::exitUnconfirmed))},
        {"empty error output", 1, "", false, false,
         QueueDeliveryOutcome::unknown(sentence(D::exitUnconfirmed))},
        {"ended by a signal", 0, "", true, false,
         QueueDeliveryOutcome::unknown(sentence(D::exitUnconfirmed))},
        {"hangs past the limit", 0, "", false, true,
         QueueDeliveryOutcome::unknown(sentence(D::timeoutUnconfirmed))},
    };
    for (const auto &c : cases) {
        // A new fake for each case starts the call count at zero and keeps exit codes, signals and
        // hangs from leaking into the next case.
        FakeCodex codex;
        codex.setExitCode(c.exitCode);
        codex.setStderr(c.standardError);
        // The signal and hang cases keep exit code 0, so they also prove that a zero code alone
        // does not count as queued when the command did not end normally.
        if (c.signal) {
            codex.setEndsBySignal();
        }
        if (c.hang) {
            codex.setHangs();
        }
        // Only the hanging command gets the short limit: a loaded machine must not
        // turn a slow fake into a time-out.
        CodexBridge bridge = bridgeFor(codex, 5.0, c.hang ? 0.5 : 5.0);
        EXPECT_EQ(runTask(bridge.queue(QStringLiteral("idea"), taskId)), c.expected) << c.name;
        // Exactly one call also means no retry. After an unknown outcome the message may already
        // have arrived, and a second attempt could deliver it twice.
        EXPECT_EQ(codex.calls(), 1) << c.name;
    }
}

TEST(CodexBridgeQueue, RefusesBadInputBeforeLookingForCodex) {
    struct Case {
        const char *name;
        QString message;
        QString target;
        QueueDeliveryOutcome expected;
    };
    using D = QueueDeliveryDiagnostic;
    // The target is not trimmed before the UUID check. Three spaces count as empty, but a valid id
    // with one space in front is reported as not a UUID instead of being quietly repaired.
    const Case cases[] = {
        {"blank message", QStringLiteral(" \n\t"), taskId,
         QueueDeliveryOutcome::failed(std::nullopt, sentence(D::messageEmpty))},
        {"blank target", QStringLiteral("idea"), QStringLiteral("   "),
         QueueDeliveryOutcome::failed(std::nullopt, sentence(D::targetEmpty))},
        {"space before uuid", QStringLiteral("idea"), QStringLiteral(" ") + taskId,
         QueueDeliveryOutcome::failed(std::nullopt, sentence(D::targetNotUUID))},
        {"not a uuid", QStringLiteral("idea"), QStringLiteral("thread-1"),
         QueueDeliveryOutcome::failed(std::nullopt, sentence(D::targetNotUUID))},
    };
    // The resolver counts its calls and would fail if asked. A bridge that looked for the
    // executable first would therefore show up twice, as a wrong diagnostic and as a count above
    // zero.
    int resolverCalls = 0;
    CodexBridge bridge(testRunner(), [&] {
        ++resolverCalls;
        return std::expected<QString, CodexBridgeError>(
            std::unexpected(CodexBridgeError::executableNotFound()));
    });
    for (const auto &c : cases) {
        EXPECT_EQ(runTask(bridge.queue(c.message, c.target)), c.expected) << c.name;
    }
    EXPECT_EQ(resolverCalls, 0);
    // The image form accepts a blank text but checks the target the same way.
    EXPECT_EQ(runTask(bridge.queue(QStringLiteral("idea"), QStringLiteral(" "), {})),
              QueueDeliveryOutcome::failed(std::nullopt, sentence(D::targetEmpty)));
    // The count is checked again because the image form is a separate entry point and could have
    // its own order of checks.
    EXPECT_EQ(resolverCalls, 0);
}

TEST(CodexBridgeQueue, ReportsMissingCodexAndLaunchFailuresAsFailedWithoutExitCode) {
    using D = QueueDeliveryDiagnostic;
    // The error is captured by value because the returned callback outlives this helper's
    // parameter and is kept by the bridge.
    const auto resolverFailing = [](CodexBridgeError error) {
        return [error] { return std::expected<QString, CodexBridgeError>(std::unexpected(error)); };
    };
    CodexBridge missing(testRunner(), resolverFailing(CodexBridgeError::executableNotFound()));
    EXPECT_EQ(runTask(missing.queue(QStringLiteral("idea"), taskId)),
              QueueDeliveryOutcome::failed(std::nullopt, sentence(D::codexUnavailable)));
    // The same resolver error is checked through the image form against literal text, not through
    // the enum, so a change to this wording has to be made here too.
    EXPECT_EQ(runTask(missing.queue(QStringLiteral("idea"), taskId, {QStringLiteral("/tmp/a.png")})),
              QueueDeliveryOutcome::failed(
                  std::nullopt, QStringLiteral("The Codex command-line tool could not be found.")));

    // Only a missing executable is reported as codexUnavailable; another resolver error, such as
    // an invalid response, falls under launchFailed.
    CodexBridge broken(testRunner(), resolverFailing(CodexBridgeError::invalidResponse()));
    EXPECT_EQ(runTask(broken.queue(QStringLiteral("idea"), taskId)),
              QueueDeliveryOutcome::failed(std::nullopt, sentence(D::launchFailed)));

    // The resolver now succeeds with the fake's real path, which leaves the runner as the only
    // possible source of the failure.
    FakeCodex codex;
    const QString executable = codex.executable();
    const auto found = [executable] { return std::expected<QString, CodexBridgeError>(executable); };
    // Three different start errors must collapse into one diagnostic. None carries an exit code,
    // because no command ran that could have returned one.
    for (const ProcessRunError &error :
         {ProcessRunError::fromRunnerError(ProcessRunnerError::processLauncherUnavailable),
          ProcessRunError::fromRunnerError(ProcessRunnerError::processGroupHandshakeFailed),
          ProcessRunError::fromSystemError(QStringLiteral("posix_spawn"), 2)}) {
        CodexBridge refused(std::make_shared<RefusingRunner>(error), found);
        EXPECT_EQ(runTask(refused.queue(QStringLiteral("idea"), taskId)),
                  QueueDeliveryOutcome::failed(std::nullopt, sentence(D::launchFailed)));
    }
    EXPECT_EQ(codex.calls(), 0);
}

TEST(CodexBridgeQueue, ARunThatNeverReachesCodexIsFailedNotUnknown) {
    using D = QueueDeliveryDiagnostic;
    FakeCodex codex;
    const QString executable = codex.executable();
    const auto found = [executable] { return std::expected<QString, CodexBridgeError>(executable); };

    // No launcher: the runner refuses before anything starts.
    CodexBridge noLauncher(std::make_shared<FoundationProcessRunner>(QStringLiteral("/nonexistent/launcher")),
                           found);
    EXPECT_EQ(runTask(noLauncher.queue(QStringLiteral("idea"), taskId)),
              QueueDeliveryOutcome::failed(std::nullopt, sentence(D::launchFailed)));
    const auto listing = runTask(noLauncher.listThreads());
    // The assertion must stop the test here, since reading error() from a result that holds a
    // value is undefined behaviour.
    ASSERT_FALSE(listing);
    // The runner's own text, without an exit code.
    EXPECT_EQ(listing.error().kind(), CodexBridgeError::Kind::processFailed);
    EXPECT_EQ(listing.error().exitCode(), std::nullopt);
    EXPECT_FALSE(listing.error().message().isEmpty());

    // The launcher cannot turn into the command (it is not executable): exit 69 from the
    // launcher, not from Codex, so the message was certainly not handed over.
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner);
    CodexBridge notExecutable = bridgeFor(codex);
    // The launcher did run and did exit with a code, yet the outcome must hold none. Passing 69 on
    // would make it look like an answer from Codex.
    EXPECT_EQ(runTask(notExecutable.queue(QStringLiteral("idea"), taskId)),
              QueueDeliveryOutcome::failed(std::nullopt, sentence(D::launchFailed)));
    // This count covers all three attempts above: the queue call and the listing without a
    // launcher, and the queue call on the file without execute permission.
    EXPECT_EQ(codex.calls(), 0);
}

TEST(CodexBridgeExecutable, TriesFixedLocationsThenEachPathEntry) {
    QTemporaryDir root;
    // Creates missing parent folders, writes a small script and returns its full path. A newly
    // written file has no execute permission, so the flag alone decides whether the resolver may
    // accept it.
    const auto makeFile = [&](const QString &relative, bool executable) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        if (executable) {
            file.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        }
        return path;
    };
    // Two decoys come before the real match: a file without execute permission, and a folder named
    // codex. A folder normally carries execute bits, so a check of permissions alone would accept
    // it.
    makeFile(QStringLiteral("plain/codex"), false);
    QDir().mkpath(root.filePath(QStringLiteral("folder/codex")));
    const QString inPath = makeFile(QStringLiteral("bin/codex"), true);
    const QString fixed = makeFile(QStringLiteral("fixed/codex"), true);
    // The search path reads "::plain:folder:bin:". The empty entries at the front and the end must
    // be skipped, and both decoys passed over, before bin/codex is reached.
    const QString path = QStringLiteral("::") + root.filePath(QStringLiteral("plain")) + QLatin1Char(':') +
                         root.filePath(QStringLiteral("folder")) + QLatin1Char(':') +
                         root.filePath(QStringLiteral("bin")) + QLatin1Char(':');
    const QString missingFixed = root.filePath(QStringLiteral("nowhere/codex"));

    // With the fixed location missing, the search path decides. As soon as an existing fixed
    // location is listed, it wins over bin/codex, and it is also found when there is no search
    // path at all.
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(path, {missingFixed}), inPath);
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(path, {missingFixed, fixed}), fixed);
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(std::nullopt, {missingFixed, fixed}), fixed);
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(std::nullopt, {missingFixed}),
              std::unexpected(CodexBridgeError::executableNotFound()));
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(QStringLiteral("::"), {missingFixed}),
              std::unexpected(CodexBridgeError::executableNotFound()));

    // The places of a user install come after every PATH entry.
    const QString user = makeFile(QStringLiteral("user/codex"), true);
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(path, {missingFixed}, {user}), inPath);
    // The user locations obey the same rule as the others: plain/codex is listed first but cannot
    // be executed, so the next one is returned.
    EXPECT_EQ(CodexBridge::resolveCodexExecutable(QStringLiteral("/nonexistent"), {missingFixed},
                                                  {root.filePath(QStringLiteral("plain/codex")), user}),
              user);
}

TEST(CodexBridgeExecutable, RelativePathEntriesNeverFindACodexInTheCurrentFolder) {
    QTemporaryDir root;
    // Each relative entry used below would find one of these two files if it were resolved against
    // the current folder, so "not found" proves that the entries were skipped.
    for (const QString &relative : {QStringLiteral("codex"), QStringLiteral("bin/codex")}) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    }
    const QString absolute = root.filePath(QStringLiteral("bin"));
    const QString missingFixed = root.filePath(QStringLiteral("nowhere/codex"));
    // The current folder belongs to the whole process. Both results are stored and the old folder
    // is restored before anything is compared, so other tests and the removal of the temporary
    // folder are not affected.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    const auto relativeOnly =
        CodexBridge::resolveCodexExecutable(QStringLiteral(".:bin:./bin::"), {missingFixed});
    const auto relativeFirst =
        CodexBridge::resolveCodexExecutable(QStringLiteral(".:bin:") + absolute, {missingFixed});
    QDir::setCurrent(previous);

    EXPECT_EQ(relativeOnly, std::unexpected(CodexBridgeError::executableNotFound()));
    // A relative entry does not end the search: "." and "bin" are skipped and the absolute entry
    // after them still matches.
    EXPECT_EQ(relativeFirst, root.filePath(QStringLiteral("bin/codex")));
}

TEST(CodexBridgeText, CompactsErrorOutputToItsLastTwoLines) {
    struct Case {
        QString text;
        QString expected;
    };
    const QString fallback = QStringLiteral("Codex app-server failed.");
    // Blank lines and the alias warning are dropped first, then the last two remaining lines are
    // trimmed and joined by a space: a, b, c gives "b c". If nothing remains, the fallback is
    // used. The warning is matched by exact case, so the capitalised variant is kept as ordinary
    // text. The limit is 240 characters including the dots: 241 become 237 plus "...", while 240
    // stay whole.
    const Case cases[] = {
        {QStringLiteral("a\n\n  b  \nWARN could not create PATH aliases: x\nc\n"), QStringLiteral("b c")},
        {QStringLiteral("only\r\n"), QStringLiteral("only")},
        {QStringLiteral(" \n\t\n"), fallback},
        {QStringLiteral("could not create PATH aliases\ncould not create PATH aliases"), fallback},
        {QStringLiteral("Could Not Create PATH aliases"), QStringLiteral("Could Not Create PATH aliases")},
        {QString(241, QLatin1Char('x')), QString(237, QLatin1Char('x')) + QStringLiteral("...")},
        {QString(240, QLatin1Char('y')), QString(240, QLatin1Char('y'))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodexBridge::compactText(c.text, fallback), c.expected) << c.text.toStdString();
    }
}
