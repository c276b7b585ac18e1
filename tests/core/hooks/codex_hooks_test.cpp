/*
 * Exercises installing and removing a Codex hook inside throwaway home folders, then runs the
 * installed script itself. Results are compared as parsed JSON where layout may differ, and as raw
 * bytes where a file must be kept exactly. Expected content is written out by hand or read from
 * fixture files. The script tests install into one home and mostly run with HOME set to another,
 * so the log they read holds only what those runs appended.
 */
#include "hooks/codex_hooks.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file, so a test that must
// tell the two apart also checks QFile::exists.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first. The function returns void because ASSERT_TRUE needs that;
// a failed open is recorded as a fatal failure but leaves only this helper, and the calling test
// goes on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The macro must expand to a string literal, because it is joined to the next one at compile time.
// A missing fixture gives empty bytes here and shows up only in the test that uses it.
QByteArray fixture(const QString &name) {
    return readBytes(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/codex/hooks/") + name);
}

// Text that does not parse, or that holds an array at the top, becomes an empty object, so a
// comparison with a filled object fails instead of crashing.
QJsonObject readObject(const QString &path) {
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// The group install adds, written out: the script's path in single quotes for the shell.
QJsonObject applicationGroup(const QString &home) {
    // The home path goes in without escaping, so this fits only homes whose path has no single
    // quote. The test with quotes in its path spells out its own command.
    return QJsonObject{
        {QStringLiteral("hooks"),
         QJsonArray{QJsonObject{
             {QStringLiteral("type"), QStringLiteral("command")},
             {QStringLiteral("command"), QStringLiteral("'%1/.brisklet/brisklet-hook.sh'").arg(home)},
             {QStringLiteral("async"), true},
             {QStringLiteral("timeout"), 5},
         }}}};
}

// Runs a shell command line with HOME pointed at the given folder and the payload on stdin.
int runShell(const QStringList &arguments, const QString &home, const QByteArray &payload) {
    QProcess process;
    // Keeps the rest of the environment, PATH included, so that the script still finds its tools;
    // only HOME is replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"), arguments);
    process.write(payload);
    // Gives the script end of file on stdin. A script that reads its input to the end would
    // otherwise wait for more until the timeout.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A shell ended by a signal gives -1, which cannot be mistaken for the 0 the tests expect.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// GoogleTest builds a new object for each test, so each starts with an empty home. home must stay
// declared before hooks, because members are initialised in that order and hooks takes its path.
class CodexHooksTest : public testing::Test {
protected:
    QTemporaryDir home;
    CodexHooks hooks{home.path()};

    // The folder gets whatever mode the umask leaves, unlike the owner-only folder that install
    // makes when none exists.
    void makeCodexFolder() { QDir(home.path()).mkpath(QStringLiteral(".codex")); }
};

} // namespace

// No folder has been made below home at this point, so the paths must come from the home path
// alone and not from what is on disk.
TEST_F(CodexHooksTest, PathsFollowTheHomeFolder) {
    EXPECT_EQ(hooks.hooksFile(), home.path() + QStringLiteral("/.codex/hooks.json"));
    EXPECT_EQ(hooks.backupFile(), home.path() + QStringLiteral("/.codex/hooks.json.brisklet-backup"));
    EXPECT_EQ(hooks.scriptFile(), home.path() + QStringLiteral("/.brisklet/brisklet-hook.sh"));
    EXPECT_EQ(hooks.eventsFile(), home.path() + QStringLiteral("/.brisklet/hook-events.jsonl"));
}

TEST_F(CodexHooksTest, InstallWithoutUsableHooksFileWritesOnlyTheApplicationGroup) {
    struct Case {
        const char *name;
        // nullopt leaves the file absent, while an empty QByteArray creates a file of zero bytes.
        std::optional<QByteArray> existing;
    };
    const Case cases[] = {
        {"missing", std::nullopt}, {"zero bytes", QByteArray()}, {"white space", "  \n\t\n"}};
    for (const auto &c : cases) {
        // Each case needs a home of its own; otherwise the second would find the file the first
        // one installed.
        QTemporaryDir caseHome;
        CodexHooks caseHooks(caseHome.path());
        QDir(caseHome.path()).mkpath(QStringLiteral(".codex"));
        if (c.existing) {
            writeBytes(caseHooks.hooksFile(), *c.existing);
        }
        ASSERT_TRUE(caseHooks.install()) << c.name;

        // The whole object is compared, so an extra top-level key or a second event would fail as
        // well.
        const QJsonObject expected{
            {QStringLiteral("hooks"),
             QJsonObject{{QStringLiteral("Stop"), QJsonArray{applicationGroup(caseHome.path())}}}}};
        EXPECT_EQ(readObject(caseHooks.hooksFile()), expected) << c.name;
        // A blank file holds nothing to keep, so it leaves no backup, just like a missing one.
        EXPECT_FALSE(QFile::exists(caseHooks.backupFile())) << c.name;
        EXPECT_TRUE(caseHooks.isInstalled()) << c.name;

        // The installed script must match the fixture byte for byte, so a change to the script
        // needs the same change in the fixture.
        EXPECT_EQ(readBytes(caseHooks.scriptFile()), fixture(QStringLiteral("brisklet-hook.sh"))) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(caseHooks.scriptFile()).constData(), &info), 0);
        // The mask 07777 drops the file-type bits but keeps set-uid, set-gid and sticky, so this
        // also checks that none of those three is set.
        EXPECT_EQ(info.st_mode & 07777, 0755u) << c.name;
        ASSERT_TRUE(QFile::exists(caseHooks.eventsFile())) << c.name;
        EXPECT_EQ(QFileInfo(caseHooks.eventsFile()).size(), 0) << c.name;
    }
}

TEST_F(CodexHooksTest, InstallAppendsAfterOtherToolsAndKeepsTheFirstBackup) {
    makeCodexFolder();
    const QByteArray original = fixture(QStringLiteral("other-tools.json"));
    writeBytes(hooks.hooksFile(), original);
    EXPECT_FALSE(hooks.isInstalled());

    ASSERT_TRUE(hooks.install());
    const QJsonObject before = QJsonDocument::fromJson(original).object();
    const QJsonObject after = readObject(hooks.hooksFile());
    const QJsonArray stopBefore = before[QStringLiteral("hooks")][QStringLiteral("Stop")].toArray();
    const QJsonArray stopAfter = after[QStringLiteral("hooks")][QStringLiteral("Stop")].toArray();
    // The fixture brings two Stop groups. Ours must come third, at index 2, with the others
    // unchanged at 0 and 1.
    ASSERT_EQ(stopAfter.size(), 3);
    EXPECT_EQ(stopAfter[0], stopBefore[0]);
    EXPECT_EQ(stopAfter[1], stopBefore[1]);
    EXPECT_EQ(stopAfter[2], applicationGroup(home.path()));
    EXPECT_EQ(after[QStringLiteral("hooks")][QStringLiteral("PreToolUse")],
              before[QStringLiteral("hooks")][QStringLiteral("PreToolUse")]);
    EXPECT_EQ(after[QStringLiteral("model")], before[QStringLiteral("model")]);
    // This is 2^53 + 1, the smallest positive integer a double cannot hold. Had install passed the
    // number through a double, it would come back as 9007199254740992.
    EXPECT_EQ(after[QStringLiteral("limits")][QStringLiteral("big")].toInteger(), 9007199254740993);
    // The backup is a copy of the original bytes, not the parsed JSON written out again.
    EXPECT_EQ(readBytes(hooks.backupFile()), original);
    EXPECT_TRUE(hooks.isInstalled());

    // A second install adds nothing and must not replace the user's original with our own file.
    const QByteArray installed = readBytes(hooks.hooksFile());
    ASSERT_TRUE(hooks.install());
    EXPECT_EQ(readBytes(hooks.hooksFile()), installed);
    EXPECT_EQ(readBytes(hooks.backupFile()), original);
}

TEST_F(CodexHooksTest, InstallMakesAMissingCodexFolderOwnerOnlyAndRefusesAnythingElseInItsPlace) {
    struct Case {
        const char *name;
        // Puts something at the folder's path; nothing when empty.
        std::function<void(const QString &folder)> place;
        bool installs;
    };
    // A dangling link is the tricky case: a check that follows links reports nothing there, yet a
    // folder cannot be made because the name is taken.
    const Case cases[] = {
        {"no folder yet", {}, true},
        {"a file in its place", [](const QString &folder) { writeBytes(folder, "not a folder"); }, false},
        {"a link to nothing",
         [](const QString &folder) { ASSERT_TRUE(QFile::link(folder + QStringLiteral("-gone"), folder)); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const CodexHooks fresh(scratch.path());
        // An empty std::function tests false; calling it would throw std::bad_function_call.
        if (c.place) {
            c.place(fresh.codexFolder());
        }
        const auto installed = fresh.install();
        // The script and the log come first either way.
        EXPECT_TRUE(QFile::exists(fresh.scriptFile()));
        EXPECT_TRUE(QFile::exists(fresh.eventsFile()));
        if (!c.installs) {
            EXPECT_EQ(installed, std::unexpected(CodexHooksError::createCodexFolderFailed));
            EXPECT_FALSE(fresh.isInstalled());
            // isDir follows links, so for the dangling link this also shows that install did not
            // create a folder at the link's target.
            EXPECT_FALSE(QFileInfo(fresh.codexFolder()).isDir());
            continue;
        }
        ASSERT_TRUE(installed.has_value());
        EXPECT_TRUE(fresh.isInstalled());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(fresh.codexFolder()).constData(), &status), 0);
        // A plain mkdir under the common umask 022 would give 0755, so 0700 shows that the mode is
        // restricted on purpose.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

TEST_F(CodexHooksTest, InstallRefusesHooksFilesItWouldHaveToOverwrite) {
    // The faults go from the outside in: an array at the top, JSON cut short, hooks as an array,
    // Stop as a string, and a Stop list whose second element is a number.
    const QByteArray cases[] = {
        "[1, 2]",
        "{\"hooks\": {\"Stop\": [",
        "{\"hooks\": [], \"model\": \"x\"}",
        "{\"hooks\": {\"Stop\": \"notify\"}}",
        "{\"hooks\": {\"Stop\": [{\"hooks\": []}, 3]}}",
    };
    makeCodexFolder();
    for (const QByteArray &bytes : cases) {
        writeBytes(hooks.hooksFile(), bytes);
        EXPECT_EQ(hooks.install(), std::unexpected(CodexHooksError::invalidHooksFile)) << bytes.constData();
        // A refused install must leave the file's bytes as they were, not merely report the error.
        EXPECT_EQ(readBytes(hooks.hooksFile()), bytes);
    }
}

TEST_F(CodexHooksTest, MarkerUnderAnotherEventCountsAsInstalledButInstallStillAddsStop) {
    makeCodexFolder();
    const QByteArray original = fixture(QStringLiteral("marker-elsewhere.json"));
    writeBytes(hooks.hooksFile(), original);
    // The fixture has the marker under SessionStart, so isInstalled must look at more than the
    // Stop event.
    EXPECT_TRUE(hooks.isInstalled());

    // install looks at Stop alone when it decides whether to add its group, so the marker under
    // SessionStart does not stop it.
    ASSERT_TRUE(hooks.install());
    const QJsonObject installed = readObject(hooks.hooksFile())[QStringLiteral("hooks")].toObject();
    EXPECT_EQ(installed[QStringLiteral("Stop")].toArray(), QJsonArray{applicationGroup(home.path())});

    // uninstall is the counterpart of install and edits Stop only. Its sole group goes and the
    // emptied key with it, while the SessionStart entry stays, which is why isInstalled still
    // answers true at the end.
    ASSERT_TRUE(hooks.uninstall());
    const QJsonObject removed = readObject(hooks.hooksFile())[QStringLiteral("hooks")].toObject();
    EXPECT_FALSE(removed.contains(QStringLiteral("Stop")));
    EXPECT_EQ(removed[QStringLiteral("SessionStart")],
              QJsonDocument::fromJson(original)[QStringLiteral("hooks")][QStringLiteral("SessionStart")]);
    EXPECT_TRUE(hooks.isInstalled());
}

TEST_F(CodexHooksTest, UninstallRemovesOnlyGroupsThatRunTheScript) {
    makeCodexFolder();
    writeBytes(hooks.hooksFile(), fixture(QStringLiteral("other-tools.json")));
    ASSERT_TRUE(hooks.install());
    ASSERT_TRUE(hooks.uninstall());
    EXPECT_FALSE(hooks.isInstalled());
    // Compared as objects, because writing the file again may change spacing and key order.
    EXPECT_EQ(readObject(hooks.hooksFile()),
              QJsonDocument::fromJson(fixture(QStringLiteral("other-tools.json"))).object());
    // Script, log and backup stay where they are.
    EXPECT_TRUE(QFile::exists(hooks.scriptFile()));
    EXPECT_TRUE(QFile::exists(hooks.eventsFile()));
    EXPECT_TRUE(QFile::exists(hooks.backupFile()));

    // A group that mixes our entry with another tool's goes whole.
    writeBytes(hooks.hooksFile(), fixture(QStringLiteral("mixed-group.json")));
    ASSERT_TRUE(hooks.uninstall());
    const QJsonArray stop =
        readObject(hooks.hooksFile())[QStringLiteral("hooks")][QStringLiteral("Stop")].toArray();
    // Groups without our script stay in their order, and each is recognised by its first command.
    ASSERT_EQ(stop.size(), 2);
    EXPECT_EQ(stop[0][QStringLiteral("hooks")][0][QStringLiteral("command")],
              QStringLiteral("/usr/local/bin/notify-done"));
    EXPECT_EQ(stop[1][QStringLiteral("hooks")][0][QStringLiteral("command")], QStringLiteral("say done"));
}

TEST_F(CodexHooksTest, UninstallOfTheOnlyGroupLeavesAnEmptyHooksObject) {
    makeCodexFolder();
    ASSERT_TRUE(hooks.install());
    ASSERT_TRUE(hooks.uninstall());
    // The emptied Stop key is dropped but the hooks object around it stays. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(readObject(hooks.hooksFile()), (QJsonObject{{QStringLiteral("hooks"), QJsonObject{}}}));
}

TEST_F(CodexHooksTest, UninstallWithoutUsableFileWritesNothing) {
    // Having nothing to remove counts as success, both without a file and with one that does not
    // parse. install is stricter and reports broken JSON as an error.
    EXPECT_TRUE(hooks.uninstall());
    EXPECT_FALSE(QFile::exists(hooks.hooksFile()));
    makeCodexFolder();
    writeBytes(hooks.hooksFile(), "not json");
    EXPECT_TRUE(hooks.uninstall());
    EXPECT_EQ(readBytes(hooks.hooksFile()), QByteArray("not json"));
}

TEST_F(CodexHooksTest, ScriptAppendsEachPayloadAsOneObjectWithReceivedAt) {
    struct Case {
        const char *name;
        QByteArray payload;
        QJsonObject expected; // without received_at
    };
    // The cases cover what matters when a field is added to JSON text: it needs a comma beside
    // other fields but none in an empty object, line breaks must be folded into one line, and
    // blanks after the closing brace or a brace inside a string must not mislead the script.
    const Case cases[] = {
        {"one line",
         R"({"session_id":"s1","turn_id":"t\/1"})"
         "\n",
         {{QStringLiteral("session_id"), QStringLiteral("s1")},
          {QStringLiteral("turn_id"), QStringLiteral("t/1")}}},
        {"empty object", "{}", {}},
        {"spaced empty object", "{ \n }\n\n", {}},
        {"several lines",
         "{\n  \"hook_event_name\": \"Stop\",\n\t\"nested\": {\"a\": [1, 2]}\n}\n",
         {{QStringLiteral("hook_event_name"), QStringLiteral("Stop")},
          {QStringLiteral("nested"), QJsonObject{{QStringLiteral("a"), QJsonArray{1, 2}}}}}},
        {"trailing space", "{\"a\":\"}\"} \r\n", {{QStringLiteral("a"), QStringLiteral("}")}}},
    };
    // Whole seconds and a literal Z are required, so a fraction or an offset such as +02:00 would
    // fail.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    makeCodexFolder();
    ASSERT_TRUE(hooks.install());
    for (const auto &c : cases) {
        // This home has no .brisklet folder, so the script has to create it before it can write
        // the log.
        QTemporaryDir runHome;
        ASSERT_EQ(runShell({hooks.scriptFile()}, runHome.path(), c.payload), 0) << c.name;
        const QByteArray log = readBytes(runHome.filePath(QStringLiteral(".brisklet/hook-events.jsonl")));
        // Together with the count below this means exactly one finished line, so the next payload
        // starts on a line of its own.
        ASSERT_TRUE(log.endsWith('\n')) << c.name;
        ASSERT_EQ(log.count('\n'), 1) << c.name << log.constData();
        QJsonParseError error;
        QJsonObject line = QJsonDocument::fromJson(log, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.name << log.constData();
        // take returns received_at and also removes it, which leaves the rest of the line to
        // compare with the expected fields. If the field were absent, the empty string would not
        // match.
        EXPECT_TRUE(stamp.match(line.take(QStringLiteral("received_at")).toString()).hasMatch()) << c.name;
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

TEST_F(CodexHooksTest, ScriptSkipsPayloadsThatAreNotObjectsAndAppendsToTheLog) {
    makeCodexFolder();
    ASSERT_TRUE(hooks.install());
    QTemporaryDir runHome;
    const QString log = runHome.filePath(QStringLiteral(".brisklet/hook-events.jsonl"));
    // Each rejected payload still exits with 0, so the caller of the hook sees no failure.
    for (const QByteArray &payload : {QByteArray(), QByteArray("not json\n"), QByteArray("[1]")}) {
        EXPECT_EQ(runShell({hooks.scriptFile()}, runHome.path(), payload), 0);
    }
    // This holds whether the script left an empty log or made none, since readBytes gives empty
    // bytes for both.
    EXPECT_TRUE(readBytes(log).isEmpty());
    EXPECT_EQ(runShell({hooks.scriptFile()}, runHome.path(), "{\"n\":1}"), 0);
    EXPECT_EQ(runShell({hooks.scriptFile()}, runHome.path(), "{\"n\":2}"), 0);
    const QList<QByteArray> lines = readBytes(log).split('\n');
    // Two lines that each end in a newline split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0])[QStringLiteral("n")].toInt(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1])[QStringLiteral("n")].toInt(), 2);
}

TEST(CodexHooksCommand, HomeWithSpacesAndShellCharactersRunsExactlyTheScript) {
    QTemporaryDir root;
    // The name holds both forms of command substitution, spaces, single quotes, a semicolon and an
    // ampersand. Outside the quoting, each would split the command or run something else.
    const QString home = root.filePath(QStringLiteral("my home $(touch pwned) 'q' `x`;&"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.codex")));
    CodexHooks hooks(home);
    ASSERT_TRUE(hooks.install());

    const QJsonObject stop =
        readObject(hooks.hooksFile())[QStringLiteral("hooks")][QStringLiteral("Stop")][0].toObject();
    const QString command = stop[QStringLiteral("hooks")][0][QStringLiteral("command")].toString();
    // Each single quote of the path closes the quoting, is escaped, and reopens it.
    EXPECT_EQ(command,
              QStringLiteral("'") + root.path() +
                  QStringLiteral("/my home $(touch pwned) '\\''q'\\'' `x`;&/.brisklet/brisklet-hook.sh'"));

    // Codex hands the command text to the shell.
    ASSERT_EQ(runShell({QStringLiteral("-c"), command}, home, "{\"done\":true}"), 0);
    // HOME was the same odd folder for the run, so the script's log is the very file that
    // eventsFile names.
    const QJsonObject line = QJsonDocument::fromJson(readBytes(hooks.eventsFile())).object();
    EXPECT_TRUE(line[QStringLiteral("done")].toBool());
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("pwned"))));
    // touch pwned would write to the shell's working directory, which it inherits from the test
    // process, so the relative path is checked as well as the root folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}
