/*
 * Checks the path from a desktop entry to a running program: splitting Exec into arguments,
 * undoing the file's string escapes, locating an installed entry, and starting its command. The
 * parameterised cases fill in a DesktopEntry by hand, so they exercise the splitting without any
 * file. The other tests write entries under a TempHome and go through read, locate or
 * XdgWorkspace. An entry has to be on disk before it is looked up, so the files are closed or
 * leave scope first.
 */
#include "platform/desktop_entry.h"
#include "platform/xdg_workspace.h"

#include "support/run_task.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct ExecCase {
    const char *name;
    const char *exec;
    // std::nullopt means the line yields no command at all, which is not the same as an empty
    // argument list.
    std::optional<QStringList> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExecCase. Failure messages then show the case name in place of a dump of the struct.
void PrintTo(const ExecCase &c, std::ostream *out) {
    *out << c.name;
}

class DesktopEntryExec : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, SplitsTheCommandLine) {
    DesktopEntry entry;
    // The name and the path given to command() are the sources for %c and %k: "--title=%c" gives
    // "--title=Codex", and %k gives "/apps/codex.desktop".
    entry.name = QStringLiteral("Codex");
    entry.exec = QString::fromUtf8(GetParam().exec);
    EXPECT_EQ(entry.command(QStringLiteral("/apps/codex.desktop")), GetParam().expected);
}

// A dropped field code leaves no empty argument behind: "codex %U --x %f" has four words but gives
// two arguments. A line made of nothing but %U therefore has no program and ends as std::nullopt,
// like an unclosed quote. The lambda's result becomes part of the test name, so case names must be
// unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopEntryExec,
    testing::Values(ExecCase{"Plain", "/opt/codex/codex --flag", QStringList{"/opt/codex/codex", "--flag"}},
                    ExecCase{"FieldCodesDropped", "codex %U --x %f", QStringList{"codex", "--x"}},
                    ExecCase{"FieldCodeBeforeATab", "codex %f\t--x", QStringList{"codex", "--x"}},
                    ExecCase{"QuotedWithSpacesAndEscapes", R"("/opt/my app/run" "say \"hi\"")",
                             QStringList{"/opt/my app/run", R"(say "hi")"}},
                    ExecCase{"NameAndLocationCodes", "run --title=%c --from %k 100%%",
                             QStringList{"run", "--title=Codex", "--from", "/apps/codex.desktop", "100%"}},
                    ExecCase{"UnclosedQuote", R"("/opt/codex)", std::nullopt},
                    ExecCase{"Empty", "  %U ", std::nullopt}),
    [](const testing::TestParamInfo<ExecCase> &info) { return std::string(info.param.name); });

// Two layers come off in turn. "C:\\\\dir" is "C:\\dir" after the string escapes and C:\dir after
// the quoting. "\\$HOME" becomes "\$HOME" and then a literal $HOME, with no variable expanded. In
// "a\sb" the \s turns into a space, which stays inside one argument because the quotes are still
// there when the line is split.
TEST(DesktopEntry, StringEscapesComeOffBeforeTheExecQuoting) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("tool.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // As written in the file: four backslashes stand for one inside a quoted argument.
    file.write(R"([Desktop Entry]
Type=Application
Name=Tool
Exec="/opt/tool/run" "C:\\\\dir" "\\$HOME" "a\sb"
)");
    // QFile buffers writes; closing puts the text on disk before read() opens the same path.
    file.close();
    const auto entry = DesktopEntry::read(path);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->command(path), (QStringList{"/opt/tool/run", R"(C:\dir)", "$HOME", "a b"}));
}

// An entry left behind by an uninstall names a program that is gone: it is not installed.
TEST(DesktopEntry, CountsAsInstalledOnlyWhenItsTryExecProgramIsThere) {
    TempHome home;
    const QString bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // Returns the full path, ready for use as a TryExec value. The check inside is EXPECT because
    // ASSERT needs a function that returns void.
    const auto file = [&](const QString &name, QFile::Permissions permissions) {
        QFile program(QDir(bin).filePath(name));
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(permissions);
        return program.fileName();
    };
    // The execute bit is the one difference between the files "tool" and "plain".
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString tool = file(QStringLiteral("tool"), runnable);
    const QString plain = file(QStringLiteral("plain"), QFile::ReadOwner | QFile::WriteOwner);
    // Folders normally carry execute bits too, so a test of permissions alone would take this one
    // for a program.
    QDir().mkpath(QDir(bin).filePath(QStringLiteral("folder")));
    // PATH names the folder, after an entry that does not exist and a relative one.
    ScopedEnvironment path("PATH", "/nonexistent:bin:" + bin.toUtf8());

    struct Case {
        const char *name;
        // Without a value the TryExec line is left out of the entry, rather than written empty.
        std::optional<QString> tryExec;
        bool installed;
    };
    const Case cases[] = {
        {"no TryExec", std::nullopt, true},
        {"absolute, executable", tool, true},
        {"absolute, missing", QDir(bin).filePath(QStringLiteral("gone")), false},
        {"absolute, not executable", plain, false},
        {"absolute, a folder", QDir(bin).filePath(QStringLiteral("folder")), false},
        {"a name found on PATH", QStringLiteral("tool"), true},
        {"a name not on PATH", QStringLiteral("gone"), false},
        {"a name on PATH but not executable", QStringLiteral("plain"), false},
    };
    const QString applications = home.filePath(QStringLiteral("applications"));
    QDir().mkpath(applications);
    // Every round rewrites the same tool.desktop with the same Exec, so the outcome turns on
    // TryExec alone.
    for (const Case &c : cases) {
        QString body = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true\n");
        if (c.tryExec) {
            body += QStringLiteral("TryExec=") + *c.tryExec + QLatin1Char('\n');
        }
        const QString entryPath = QDir(applications).filePath(QStringLiteral("tool.desktop"));
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(body.toUtf8());
        entry.close();

        // Identifiers are passed without the .desktop suffix, followed by the folders to search.
        // The streamed name tells which row failed, since all rows share this line.
        EXPECT_EQ(DesktopEntry::locate({QStringLiteral("tool")}, {applications}),
                  c.installed ? std::optional(entryPath) : std::nullopt)
            << c.name;
    }
}

class XdgWorkspaceTest : public testing::Test {
protected:
    // Puts an entry where a user's own applications live: the id "codex" becomes
    // .local/share/applications/codex.desktop under the home. The file is flushed and closed when
    // QFile goes out of scope, so the returned path is ready to read.
    QString writeEntry(const QString &id, const QString &body) {
        const QString folder = home.filePath(QStringLiteral(".local/share/applications"));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".desktop");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        return path;
    }

    // Declared before the workspace, so the temporary home exists when the workspace is
    // constructed and outlives it.
    TempHome home;
    XdgWorkspace workspace;
};

TEST_F(XdgWorkspaceTest, FindsTheFirstIdentifierWithAUsableEntry) {
    // Hidden=true marks an entry as deleted, so although this identifier comes first and has a
    // file, the lookup has to move on to the second one.
    writeEntry(QStringLiteral("com.openai.codex"),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=Codex\nHidden=true\nExec=codex\n"));
    const QString usable =
        writeEntry(QStringLiteral("codex"),
                   QStringLiteral("[Desktop Entry]\nType=Application\nName=Codex\nExec=codex %U\n"));
    EXPECT_EQ(workspace.applicationLocation({QStringLiteral("com.openai.codex"), QStringLiteral("codex")}),
              usable);
    EXPECT_EQ(workspace.applicationLocation({QStringLiteral("not-installed")}), std::nullopt);
}

TEST_F(XdgWorkspaceTest, OpeningStartsTheEntrysCommandDetached) {
    const QString marker = home.filePath(QStringLiteral("started.txt"));
    // Set before the launch, because the started process gets its copy of the environment at that
    // moment.
    qputenv("PEBBLEWRIGHT_FAKE_APP_MARKER", marker.toLocal8Bit());
    const QString script = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/shell/fake-app.sh");
    // The quotes keep the script path one argument even if the fixtures folder has spaces. arg()
    // fills in %1 and leaves %U alone, as it is no numbered marker.
    const QString entry = writeEntry(
        QStringLiteral("fake"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake\nExec=\"%1\" --new-window %U\n")
            .arg(script));

    EXPECT_TRUE(runTask(workspace.openApplication(entry)));
    // The command runs detached, so its output may come after openApplication has finished.
    // Existence is not enough: a file can be created before anything is written to it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The flag arrives by itself, which shows that %U was removed and not handed to the program as
    // text.
    EXPECT_EQ(file.readAll(), QByteArray("--new-window\n"));

    // Failure is reported through the task's result, both for an entry whose program does not
    // exist and for a path with no entry file.
    const QString broken =
        writeEntry(QStringLiteral("broken"),
                   QStringLiteral("[Desktop Entry]\nType=Application\nExec=/nonexistent/app\n"));
    EXPECT_FALSE(runTask(workspace.openApplication(broken)));
    EXPECT_FALSE(runTask(workspace.openApplication(home.filePath(QStringLiteral("missing.desktop")))));
}

} // namespace
