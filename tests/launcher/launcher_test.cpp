/*
 * Runs the launcher binary as a real child process and checks its exit code, output and files at
 * each stage: reading arguments, publishing "ready", waiting for "ack" and executing the command.
 * The test process plays the parent, so it passes its own process id, waits for "ready" and then
 * writes the launcher's id to "ack". Failures show up as distinct exit codes: 64 for bad
 * arguments, 71 for an unusable folder, 72 for a wait that ends without acknowledgement and 69 for
 * a failed execv. Runs that end by themselves go through waitForLauncher, which gathers the
 * outcome into a Finished.
 */
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString launcherPath = QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH);
const QString identityScript = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/process/print_identity.sh");

// The test process starts the launcher and stays alive throughout, so its id serves as a valid
// parent.
QString ownProcessID() {
    return QString::number(getpid());
}

struct Finished {
    // Real exit codes are never negative, so -1 cannot match an expected code and also marks a
    // launcher that crashed or was killed.
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    qint64 milliseconds = 0;
};

// The clock starts with this call, not with the process, so milliseconds leaves out whatever the
// launcher did earlier. A timeout records a failure but still returns a Finished.
Finished waitForLauncher(QProcess &process, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    Finished finished;
    finished.milliseconds = timer.elapsed();
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.standardOutput = process.readAllStandardOutput();
    finished.standardError = process.readAllStandardError();
    return finished;
}

Finished runLauncher(const QStringList &arguments) {
    QProcess process;
    process.start(launcherPath, arguments);
    EXPECT_TRUE(process.waitForStarted());
    return waitForLauncher(process);
}

// The assertion leaves only this helper, so the caller carries on after a failed open. The bytes
// are flushed when the QFile goes out of scope, before the caller continues.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Expected messages come from strerror, so the tests do not depend on one C library's wording.
QByteArray systemMessage(int error) {
    return QByteArray(std::strerror(error));
}

} // namespace

TEST(LauncherTest, InvalidArgumentsExit64WithTheFixedText) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    const QString pid = ownProcessID();
    const QString command = QStringLiteral("/bin/true");
    // Besides missing arguments, the cases cover ids that must be refused: 1, zero, a negative,
    // trailing letters, empty text, a leading space, and 99999999999, which is beyond the 32-bit
    // maximum of 2147483647. The last case swaps two otherwise valid options, so their order is
    // part of the contract.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"), pid},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral("1"), command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral("0"), command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral("-3"), command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral("12x"), command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"), QString(),
         command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral(" 12"), command},
        {QStringLiteral("--handshake-directory"), dir, QStringLiteral("--parent-process"),
         QStringLiteral("99999999999"), command},
        {QStringLiteral("--parent-process"), pid, QStringLiteral("--handshake-directory"), dir, command},
    };
    for (const auto &arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const auto finished = runLauncher(arguments);
        EXPECT_EQ(finished.exitCode, 64);
        EXPECT_EQ(finished.standardError, QByteArray("Invalid process-launcher arguments.\n"));
        EXPECT_TRUE(finished.standardOutput.isEmpty());
    }
    // Arguments have to be rejected before any handshake file is created, so the folder is still
    // empty after all the runs.
    EXPECT_TRUE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(LauncherTest, MissingHandshakeFolderExits71WithTheSystemMessage) {
    QTemporaryDir folder;
    // The "absent" folder is never created, and the launcher is expected to report ENOENT instead
    // of making it.
    const auto finished =
        runLauncher({QStringLiteral("--handshake-directory"), folder.filePath(QStringLiteral("absent")),
                     QStringLiteral("--parent-process"), ownProcessID(), QStringLiteral("/bin/true")});
    EXPECT_EQ(finished.exitCode, 71);
    EXPECT_EQ(finished.standardError, "ready handshake: " + systemMessage(ENOENT) + "\n");
}

TEST(LauncherTest, ParentThatIsGoneEndsTheWaitAt72) {
    // A process id that certainly belongs to nobody now: a child we have reaped.
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and the stdio buffers that the child inherited from the
        // test process.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Until it is reaped, an ended child remains a zombie whose id still counts as existing.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);

    QTemporaryDir folder;
    const auto finished = runLauncher({QStringLiteral("--handshake-directory"), folder.path(),
                                       QStringLiteral("--parent-process"), QString::number(child),
                                       QStringLiteral("/bin/true")});
    EXPECT_EQ(finished.exitCode, 72);
    EXPECT_TRUE(finished.standardError.isEmpty());
    EXPECT_LT(finished.milliseconds, 4000); // not the five-second wait for an acknowledgement
}

TEST(LauncherTest, WrongAcknowledgementIsIgnoredAndTheWaitEndsAt72AfterFiveSeconds) {
    QTemporaryDir folder;
    const QString readyPath = folder.filePath(QStringLiteral("ready"));
    QProcess process;
    process.start(launcherPath,
                  {QStringLiteral("--handshake-directory"), folder.path(), QStringLiteral("--parent-process"),
                   ownProcessID(), QStringLiteral("/bin/true")});
    ASSERT_TRUE(process.waitForStarted());
    // The id is saved while the launcher runs, because QProcess reports 0 once the process has
    // ended.
    const qint64 launcherProcessID = process.processId();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(readyPath); }));
    // Another process id is not an acknowledgement.
    writeFile(folder.filePath(QStringLiteral("ack")), QByteArray::number(launcherProcessID + 1) + "\n");

    const auto finished = waitForLauncher(process);
    EXPECT_EQ(finished.exitCode, 72);
    // The bound is below five seconds because timing starts only after "ready" was seen and "ack"
    // written, when part of the wait has already passed.
    EXPECT_GE(finished.milliseconds, 4000);
    EXPECT_TRUE(finished.standardError.isEmpty());
    QFile ready(readyPath);
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
    EXPECT_EQ(ready.readAll(), QByteArray::number(launcherProcessID) + "\n");
    // Only the group and other bits are masked in, and none may be set: mode 0600 passes, while
    // 0644 fails on its two read bits.
    EXPECT_EQ(ready.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

struct HandshakeCase {
    const char *name;
    QString executable;
    QStringList arguments;
    QByteArray acknowledgement; // "%1" becomes the launcher's process id
};

// Keeps the handshake folder and the last launcher's id, which stays available after the process
// has ended. An accepted handshake removes the folder, so a test that runs a second one has to
// recreate it first.
class LauncherHandshakeTest : public testing::Test {
protected:
    // Plays the application's part of the handshake and returns how the launcher ended.
    Finished runWithHandshake(const QString &executable, const QStringList &arguments,
                              const QByteArray &acknowledgementTemplate) {
        QProcess process;
        process.start(launcherPath,
                      QStringList{QStringLiteral("--handshake-directory"), folder.path(),
                                  QStringLiteral("--parent-process"), ownProcessID(), executable} +
                          arguments);
        EXPECT_TRUE(process.waitForStarted());
        launcherProcessID = process.processId();
        const QString readyPath = folder.filePath(QStringLiteral("ready"));
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(readyPath); }));
        QByteArray acknowledgement = acknowledgementTemplate;
        // With the template "  +%1 \n" and process id 4321, the file holds "  +4321 \n".
        acknowledgement.replace("%1", QByteArray::number(launcherProcessID));
        writeFile(folder.filePath(QStringLiteral("ack")), acknowledgement);
        return waitForLauncher(process);
    }

    QTemporaryDir folder;
    qint64 launcherProcessID = 0;
};

TEST_F(LauncherHandshakeTest, AcknowledgedCommandLeadsItsGroupAndGetsItsArgumentsVerbatim) {
    // These would reveal mangling: one looks like the launcher's own option, one has a space that
    // a shell would split on, and one is empty.
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("--handshake-directory"),
                                QStringLiteral("two words"), QString()};
    // Besides the plain form, the launcher must accept a plus sign, surrounding blanks, a UTF-8
    // no-break space (C2 A0) and a CRLF ending.
    const QByteArray acknowledgements[] = {"%1\n", "  +%1 \n", "\xC2\xA0%1\r\n"};
    for (const auto &acknowledgement : acknowledgements) {
        SCOPED_TRACE(acknowledgement.toStdString());
        // The previous round's launcher removed the folder; on the first round it still exists and
        // mkpath simply succeeds.
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        const auto finished = runWithHandshake(identityScript, arguments, acknowledgement);
        EXPECT_EQ(finished.exitCode, 0);
        EXPECT_TRUE(finished.standardError.isEmpty()) << finished.standardError.toStdString();
        const QString pid = QString::number(launcherProcessID);
        const auto lines = QString::fromUtf8(finished.standardOutput).split(QLatin1Char('\n'));
        // The command reporting the launcher's own id shows that it replaced the launcher instead
        // of running as its child. The matching group id makes it the group leader.
        EXPECT_TRUE(lines.contains(QStringLiteral("pid=") + pid));
        EXPECT_TRUE(lines.contains(QStringLiteral("pgid=") + pid));
        QStringList seenArguments;
        for (const auto &line : lines) {
            if (line.startsWith(QStringLiteral("arg="))) {
                // Dropping the four characters of "arg=" turns a bare "arg=" line into an empty
                // string, so the empty argument is still counted.
                seenArguments.append(line.mid(4));
            }
        }
        // The script reports its own path first, so four arguments give five entries.
        EXPECT_EQ(seenArguments, QStringList{identityScript} + arguments);
        // The handshake files and the folder are gone before the command runs.
        EXPECT_FALSE(QDir(folder.path()).exists());
    }
}

TEST_F(LauncherHandshakeTest, MissingExecutableExits69AfterRemovingTheHandshake) {
    // Nothing creates this path, and its folder is removed before execv is tried, so the error is
    // ENOENT.
    const QString missing = folder.filePath(QStringLiteral("no-such-command"));
    const auto finished = runWithHandshake(missing, {}, "%1\n");
    EXPECT_EQ(finished.exitCode, 69);
    EXPECT_EQ(finished.standardError, "execv: " + systemMessage(ENOENT) + "\n");
    EXPECT_TRUE(finished.standardOutput.isEmpty());
    EXPECT_FALSE(QDir(folder.path()).exists());
}

TEST(LauncherFileSafetyTest, ReadySymbolicLinkIsReplacedNotWrittenThrough) {
    // The launcher's temp name carries its own pid, which we only learn by
    // starting it; a symbolic link named "ready" shows the rename replaces the
    // link itself and never writes through it.
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    writeFile(target, "untouched");
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("ready"))));
    QProcess process;
    process.start(launcherPath,
                  {QStringLiteral("--handshake-directory"), folder.path(), QStringLiteral("--parent-process"),
                   ownProcessID(), QStringLiteral("/bin/true")});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo(folder.filePath(QStringLiteral("ready"))).isSymLink(); }));
    // No acknowledgement is written here, so the launcher is killed instead of waiting out its
    // timeout, and it is reaped before the target is read.
    process.kill();
    process.waitForFinished();
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), QByteArray("untouched"));
}
