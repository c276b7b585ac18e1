/*
 * Checks the parts around a launch that need no running command: the handshake folder, the search
 * for the launcher, the environment given to a command and the recognition of response lines. In
 * the handshake a ready file brings a process ID in and an acknowledgement file sends one out,
 * until cleanup removes the folder. ScopedTempFolder redirects TMPDIR, so it has to exist before a
 * handshake is made.
 */
#include "process/foundation_process_runner.h"
#include "process/output_reader.h"
#include "process/process_launch_handshake.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Points the temp folder at a fresh folder for one test.
class ScopedTempFolder {
public:
    // Members are initialised in the order of their declaration, so m_folder is created under the
    // old TMPDIR and the old value is saved before the body replaces it.
    ScopedTempFolder()
        : m_saved(qgetenv("TMPDIR"))
        , m_wasSet(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    // The body runs before m_folder is destroyed, so TMPDIR does not point at a folder that has
    // already been removed.
    ~ScopedTempFolder() {
        if (m_wasSet) {
            qputenv("TMPDIR", m_saved);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
    bool m_wasSet;
};

// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded. Empty permissions leave the file with those it was created with.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (permissions) {
        file.setPermissions(permissions);
    }
}

} // namespace

TEST(HandshakeFileTest, AcceptsOnlyAnExactSigned32BitDecimal) {
    // White space around the number is trimmed, also the no-break space (bytes C2 A0), and one
    // sign is allowed. The last two rows mark the size limit: 60 spaces and 4 digits make 64 bytes
    // and pass, while 61 spaces make 65 and fail, although the number is the same.
    const struct {
        QByteArray bytes;
        std::optional<pid_t> expected;
    } cases[] = {
        {"1234\n", 1234},
        {"  1234  ", 1234},
        {"+1234", 1234},
        {"\xC2\xA0\t1234\r\n", 1234},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"   \n", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"\xD9\xA1\xD9\xA2", std::nullopt}, // Arabic-Indic digits are not decimal digits here
        {QByteArray(60, ' ') + "1234", 1234},
        {QByteArray(61, ' ') + "1234", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(ProcessLaunchHandshake::parseHandshakeFile(c.bytes), c.expected);
    }
}

TEST(HandshakeFolderTest, EachRunGetsItsOwnPrivateFolderThatCleanupRemoves) {
    ScopedTempFolder temp;
    const auto first = ProcessLaunchHandshake::make();
    const auto second = ProcessLaunchHandshake::make();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->directoryPath(), second->directoryPath());
    for (const auto *handshake : {&*first, &*second}) {
        const QFileInfo info(handshake->directoryPath());
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.absolutePath(), QDir(temp.path()).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("Pebblewright-Launch-")));
        // The prefix checked above has 20 characters, and exactly 36 more have to follow.
        EXPECT_EQ(info.fileName().size(), 20 + 36);
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(handshake->directoryPath()).constData(), &status), 0);
        // The mask drops the file type bits. 0700 lets only the owner list, enter or change the
        // folder.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    // Puts a file into one folder and leaves the other empty, so that cleanup is tried on both.
    writeFile(first->readyPath(), "1\n");
    first->cleanup();
    second->cleanup();
    EXPECT_FALSE(QFileInfo::exists(first->directoryPath()));
    EXPECT_FALSE(QFileInfo::exists(second->directoryPath()));
    first->cleanup(); // a second cleanup finds nothing and does not fail
}

TEST(HandshakeFolderTest, ReadyFileIsReadOnlyWhenCompleteAndSmall) {
    ScopedTempFolder temp;
    const auto handshake = ProcessLaunchHandshake::make();
    ASSERT_TRUE(handshake);
    // No ready file yet is an ordinary state and gives no value, so a caller can simply ask again.
    EXPECT_EQ(handshake->readyProcessID(), std::nullopt);
    writeFile(handshake->readyPath(), "4321\n");
    EXPECT_EQ(handshake->readyProcessID(), 4321);
    // 61 spaces and 4 digits make 65 bytes, one above the limit, so the file is refused although
    // its number could be parsed.
    writeFile(handshake->readyPath(), QByteArray(61, ' ') + "4321");
    EXPECT_EQ(handshake->readyProcessID(), std::nullopt);
    handshake->cleanup();
}

TEST(HandshakeFolderTest, AcknowledgementIsWrittenOnceAndNeverThroughALink) {
    ScopedTempFolder temp;
    const auto handshake = ProcessLaunchHandshake::make();
    ASSERT_TRUE(handshake);
    ASSERT_TRUE(handshake->acknowledge(777));
    QFile ack(handshake->acknowledgementPath());
    ASSERT_TRUE(ack.open(QIODevice::ReadOnly));
    EXPECT_EQ(ack.readAll(), QByteArray("777\n"));
    // Keeps only the bits for group and others; none of them may be set.
    EXPECT_EQ(ack.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // An existing file is not overwritten.
    EXPECT_EQ(handshake->acknowledge(778).error(), ProcessRunnerError::processGroupHandshakeFailed);
    ack.close();
    // The name has to be free before the link can be put in its place.
    ASSERT_TRUE(QFile::remove(handshake->acknowledgementPath()));
    // The target does not exist. A plain create would follow the link and make the file there, so
    // the test also checks that the target is still missing afterwards.
    const QString target = temp.path() + QStringLiteral("/target");
    ASSERT_TRUE(QFile::link(target, handshake->acknowledgementPath()));
    EXPECT_EQ(handshake->acknowledge(779).error(), ProcessRunnerError::processGroupHandshakeFailed);
    EXPECT_FALSE(QFileInfo::exists(target));
    handshake->cleanup();
}

TEST(LauncherLookupTest, FirstExecutableFileWinsAndOthersAreSkipped) {
    QTemporaryDir folder;
    const QString notExecutable = folder.filePath(QStringLiteral("plain"));
    const QString executable = folder.filePath(QStringLiteral("tool"));
    // A folder normally has its execute bits set, so a check of the permission alone would take it
    // for a program.
    const QString directory = folder.filePath(QStringLiteral("dir"));
    writeFile(notExecutable, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(executable, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString missing = folder.filePath(QStringLiteral("missing"));

    EXPECT_EQ(FoundationProcessRunner::firstExecutableFile({missing, notExecutable, directory, executable}),
              executable);
    EXPECT_EQ(FoundationProcessRunner::firstExecutableFile({missing, notExecutable, directory}),
              std::nullopt);
}

TEST(LauncherLookupTest, InstalledFolderComesBeforeTheApplicationsOwnFolder) {
    const auto candidates = FoundationProcessRunner::processLauncherCandidates();
    // ASSERT, because the lines below index both entries. The order matters where both files
    // exist, as firstExecutableFile takes the first that fits.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], QStringLiteral(PEBBLEWRIGHT_LIBEXEC_DIR "/pebblewright-process-launcher"));
    EXPECT_EQ(candidates[1],
              QCoreApplication::applicationDirPath() + QStringLiteral("/pebblewright-process-launcher"));
}

TEST(LaunchEnvironmentTest, PathLeadsWithTheCommandsFolderAndHoldsOnlyAbsoluteEntries) {
    // An absent PATH gets the default folders, while an empty one adds nothing. In the fourth row
    // /opt/tool goes first; `.`, `bin`, the empty entry and `./x` are dropped, and the later
    // /opt/tool is a repeat, which leaves `/opt/tool:/usr/bin`. A relative executable contributes
    // no folder.
    const struct {
        const char *name;
        std::optional<QByteArray> basePath;
        QString executable;
        QByteArray expected;
    } cases[] = {
        {"repeated and empty", QByteArray("/bin::/usr/bin:/bin"), QStringLiteral("/opt/tool/codex"),
         "/opt/tool:/bin:/usr/bin"},
        {"absent", std::nullopt, QStringLiteral("/opt/tool/codex"),
         "/opt/tool:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"present but empty", QByteArray(""), QStringLiteral("/opt/tool/codex"), "/opt/tool"},
        {"relative entries", QByteArray(".:bin:/usr/bin::./x:/opt/tool"), QStringLiteral("/opt/tool/codex"),
         "/opt/tool:/usr/bin"},
        {"relative executable", QByteArray("/usr/bin"), QStringLiteral("codex"), "/usr/bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessEnvironment base{{"HOME", "/home/someone"}, {"LANG", "C.UTF-8"}};
        if (c.basePath) {
            base["PATH"] = *c.basePath;
        }
        const auto environment = FoundationProcessRunner::launchEnvironment(c.executable, base);
        EXPECT_EQ(environment.at("PATH"), c.expected);
        EXPECT_EQ(environment.at("HOME"), QByteArray("/home/someone"));
        EXPECT_EQ(environment.at("LANG"), QByteArray("C.UTF-8"));
        // HOME, LANG and PATH: nothing else is added, and PATH is there even when the base had
        // none.
        EXPECT_EQ(environment.size(), 3u);
    }
}

TEST(ResponseLineTest, OnlyWellShapedResponsesCountTheirId) {
    // The id must be a whole number, not text or 2.5. An error that is null counts as no error,
    // but any other must be an object with a numeric code and a message, so `{"code":1}` is
    // refused. A looser match could end the wait for the response with id 2 too early.
    const struct {
        QByteArray line;
        std::optional<qint64> expected;
    } cases[] = {
        {R"({"id":2,"result":{}})", 2},
        {R"({"id":2,"error":{"code":-32600,"message":"bad"}})", 2},
        {R"({"id":2,"error":null})", 2},
        {R"({"id":"2"})", std::nullopt},
        {R"({"id":2.5})", std::nullopt},
        {R"({"id":null,"result":{}})", std::nullopt},
        {R"({"method":"turn/started"})", std::nullopt},
        {R"({"id":2,"error":{"code":"bad"}})", std::nullopt},
        {R"({"id":2,"error":{"code":1}})", std::nullopt},
        {R"({"id":2,"error":"bad"})", std::nullopt},
        {R"([2])", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(responseIDOfLine(c.line), c.expected);
    }
}
