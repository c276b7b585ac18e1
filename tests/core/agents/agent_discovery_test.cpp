/*
 * Sets up throwaway machines from temporary folders and shell scripts, runs agent discovery on
 * them and checks which agents turn up, where, in what order and with what version. Most tests
 * fill a Machine, whose folders feed one Places value, and then scan it; expected paths are built
 * with the same helpers that made the files, so the temporary names never need to be known. The
 * version tests skip the scan and call readVersion directly on a probe script that is replaced for
 * each case.
 */
#include "agents/agent_discovery.h"

#include "support/leaky_standard_input.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A shell script at `full` (folders made as needed) that runs `body`.
QString writeScript(const QString &full, const QByteArray &body) {
    // QFile creates a missing file but not its parent folders, so without this the open below
    // would fail for a path such as ~/.grok/bin/grok.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
    // functions that return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out the buffered bytes and lets go of the write handle. Linux refuses to
    // execute a file that is still open for writing, so this has to come before anyone runs the
    // script.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return full;
}

// A home folder, a system root and an applications folder of their own.
class Machine {
public:
    // PATH, the npm prefix and the Codex home keep their default values until a test sets them, so
    // a plain Machine offers just these three folders to search.
    Machine() {
        m_places.home = m_home.path();
        m_places.systemRoot = m_root.path();
        m_places.applicationFolders = {m_applications.path()};
    }

    const AgentDiscovery::Places &places() const { return m_places; }
    void setNpmPrefix(const QString &prefix) { m_places.npmPrefix = prefix; }
    void setPath(const QString &path) { m_places.pathVariable = path; }
    void setCodexHome(const QString &folder) { m_places.codexHome = folder; }

    // "~/x" lands in the home folder, "/x" under the system root.
    QString path(const QString &written) const {
        // mid(2) drops "~/", so "~/.codex" becomes ".codex" inside the temporary home.
        if (written.startsWith(QLatin1String("~/"))) {
            return QDir(m_home.path()).filePath(written.mid(2));
        }
        // Joined as plain text on purpose: QDir::filePath returns an absolute argument unchanged,
        // so "/usr/bin/pi" would then name the real system folder and not the one under the
        // temporary root.
        return m_root.path() + written;
    }
    QString folder(const QString &written) const {
        const QString full = path(written);
        QDir().mkpath(full);
        return full;
    }
    QString script(const QString &written, const QByteArray &body) const {
        return writeScript(path(written), body);
    }
    // The identifier becomes the file name, letter case included. The entry is written out when
    // the QFile goes out of scope, so it is complete once the caller has the path.
    QString desktopEntry(const QString &identifier, const QByteArray &body) const {
        const QString full = QDir(m_applications.path()).filePath(identifier + QStringLiteral(".desktop"));
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return full;
    }

    // Nothing is kept between calls, so a test can scan, add a folder and scan again to see the
    // difference.
    std::vector<AgentRecord> scan(double timeout = 1.5) const {
        return AgentDiscovery::scan(timeout, m_places);
    }

private:
    // The temporary folders are deleted together with the Machine. Paths handed out by the helpers
    // are good only while it lives, and a test that needs a place outside them brings its own
    // QTemporaryDir.
    QTemporaryDir m_home;
    QTemporaryDir m_root;
    QTemporaryDir m_applications;
    AgentDiscovery::Places m_places;
};

// Keeps the order and any duplicates of the scan, so comparing the result with a list checks
// sorting and uniqueness as well as presence.
QStringList ids(const std::vector<AgentRecord> &records) {
    QStringList result;
    for (const auto &record : records) {
        result.append(record.id);
    }
    return result;
}

// The pointer leads into the caller's vector, so the scan result has to be held in a variable for
// as long as the pointer is used. An absent id gives nullptr, which tests assert against before
// reading fields.
const AgentRecord *find(const std::vector<AgentRecord> &records, const QString &id) {
    for (const auto &record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

// The plain form that counts as startable. The entries meant to be turned down, further below,
// each depart from it in one respect: a Hidden key, another Type or a TryExec program that does
// not exist.
const QByteArray startableEntry = "[Desktop Entry]\nType=Application\nName=App\nExec=/bin/true\n";

} // namespace

TEST(AgentDiscovery, FindsNothingOnAnEmptyMachine) {
    // Real agents installed on the computer running the tests must not show up here: the scan is
    // given temporary folders in place of the real home and system root.
    Machine machine;
    EXPECT_TRUE(machine.scan().empty());
}

TEST(AgentDiscovery, FindsEveryAgentAndSortsCommandLineAgentsFirstThenByName) {
    Machine machine;
    machine.script(QStringLiteral("~/.local/bin/codex"), "echo 'codex-cli 0.46.0'");
    machine.script(QStringLiteral("~/.local/bin/claude"), "echo '1.0.3 (Claude Code)'");
    // This agent has no program in the setup; the folder alone is what makes it count as found.
    machine.folder(QStringLiteral("~/.brisklet"));
    machine.script(QStringLiteral("/usr/bin/opencode"), "echo 0.1");
    machine.script(QStringLiteral("/opt/homebrew/bin/hermes"), "echo 0.2");
    machine.script(QStringLiteral("/usr/local/bin/pi"), "echo 0.3");
    machine.script(QStringLiteral("~/.grok/bin/grok"), "echo 0.4");
    machine.script(QStringLiteral("~/.local/bin/agy"), "echo 0.5");
    const QString claudeApp = machine.desktopEntry(QStringLiteral("claude-desktop"), startableEntry);
    const QString opencodeApp = machine.folder(QStringLiteral("/opt/OpenCode"));
    const QString cursor = machine.folder(QStringLiteral("/Applications/Cursor.app"));
    // A runnable program inside the application folder. If discovery asked applications for a
    // version, cursor would report this text, and the check for an absent version below would
    // fail.
    machine.script(QStringLiteral("/Applications/Cursor.app/Contents/cursor"), "echo 'never asked'");
    machine.folder(QStringLiteral("~/.cursor"));

    const auto records = machine.scan();
    // Two alphabetical runs, which is why claude-app comes after zorn. The program agy is listed
    // under the id antigravity, so its place follows from the agent and not from the program's
    // file name.
    EXPECT_EQ(ids(records), (QStringList{"antigravity", "claude", "codex", "grok", "hermes", "opencode", "pi",
                                         "zorn", "claude-app", "cursor", "opencode-app"}));

    const AgentRecord *codex = find(records, QStringLiteral("codex"));
    ASSERT_NE(codex, nullptr);
    EXPECT_EQ(codex->executablePath, machine.path(QStringLiteral("~/.local/bin/codex")));
    // The version is the line as printed, name included; no number is picked out of it.
    EXPECT_EQ(codex->version, QStringLiteral("codex-cli 0.46.0"));
    EXPECT_EQ(codex->configDirectory, std::nullopt); // no ~/.codex: found all the same
    EXPECT_TRUE(codex->hasCapability(AgentRecord::Capability::chat));

    const AgentRecord *zorn = find(records, QStringLiteral("zorn"));
    ASSERT_NE(zorn, nullptr);
    // Found by its folder, so that folder stands in as the executable path too. With no program to
    // run there is no version.
    EXPECT_EQ(zorn->executablePath, machine.path(QStringLiteral("~/.brisklet")));
    EXPECT_EQ(zorn->configDirectory, machine.path(QStringLiteral("~/.brisklet")));
    EXPECT_EQ(zorn->version, std::nullopt);
    EXPECT_EQ(zorn->capabilities, (std::set{AgentRecord::Capability::detect, AgentRecord::Capability::session,
                                            AgentRecord::Capability::chat, AgentRecord::Capability::drive}));

    const AgentRecord *pi = find(records, QStringLiteral("pi"));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->capabilities, std::set{AgentRecord::Capability::detect});
    EXPECT_EQ(pi->version, QStringLiteral("0.3"));

    // Three ways to find an application: a desktop entry, a folder under /opt and a bundle under
    // /Applications. The path reported is the entry or folder itself, not a program inside it.
    for (const auto &[id, path] : {std::pair{QStringLiteral("claude-app"), claudeApp},
                                   std::pair{QStringLiteral("opencode-app"), opencodeApp},
                                   std::pair{QStringLiteral("cursor"), cursor}}) {
        const AgentRecord *app = find(records, id);
        ASSERT_NE(app, nullptr) << id.toStdString();
        EXPECT_EQ(app->kind, AgentRecord::Kind::app);
        EXPECT_EQ(app->executablePath, path);
        EXPECT_EQ(app->version, std::nullopt) << id.toStdString();
    }
    // The loop above has already asserted that cursor is present, so the pointer can be followed
    // directly.
    EXPECT_EQ(find(records, QStringLiteral("cursor"))->configDirectory,
              machine.path(QStringLiteral("~/.cursor")));
    EXPECT_EQ(find(records, QStringLiteral("opencode"))->displayName, QStringLiteral("OpenCode"));
    EXPECT_EQ(find(records, QStringLiteral("opencode-app"))->displayName, QStringLiteral("OpenCode 桌面端"));
}

TEST(AgentDiscovery, TakesTheFirstCandidateThatExists) {
    struct Case {
        const char *name;
        // The case is run once for each agent listed here, with "%1" replaced by that agent's id.
        QStringList agents;
        // "%1" is the agent's program; "dir:" marks a folder, "path" the program in a folder
        // on PATH, "npm" the program under npm's global prefix.
        QStringList present;
        // Uses the same notation as present and goes through the same place() function, so "npm"
        // or "path" stands for the program there and not for a literal path.
        QString expected;
    };
    // Codex and Claude Code are looked for alike, as the parts that start them look.
    const QStringList both{QStringLiteral("codex"), QStringLiteral("claude")};
    // Taken together the cases fix this order for codex and claude: the fixed places such as
    // /opt/homebrew/bin and /usr/local/bin, then PATH, then ~/.local/bin, then /usr/bin. The npm
    // prefix is tried on its own, so its rank among the others is not settled here.
    const Case cases[] = {
        {"listed place before the Linux ones",
         both,
         {"/usr/bin/%1", "/opt/homebrew/bin/%1"},
         "/opt/homebrew/bin/%1"},
        {"the fixed places before ~/.local/bin",
         both,
         {"~/.local/bin/%1", "/usr/local/bin/%1"},
         "/usr/local/bin/%1"},
        {"the fixed places before PATH", both, {"path", "/usr/local/bin/%1"}, "/usr/local/bin/%1"},
        // Where nvm, volta or an npm prefix on PATH put it.
        {"PATH before ~/.local/bin", both, {"~/.local/bin/%1", "path"}, "path"},
        {"~/.local/bin before the system's own bin",
         both,
         {"/usr/bin/%1", "~/.local/bin/%1"},
         "~/.local/bin/%1"},
        {"it has to be a program, as it is started",
         both,
         {"dir:/usr/local/bin/%1", "/usr/bin/%1"},
         "/usr/bin/%1"},
        {"the system's own bin", both, {"/usr/bin/%1"}, "/usr/bin/%1"},
        {"npm's global prefix", both, {"npm"}, "npm"},
        {"a folder counts as found",
         {QStringLiteral("opencode")},
         {"dir:/usr/local/bin/%1", "/usr/bin/%1"},
         "/usr/local/bin/%1"},
    };
    for (const Case &c : cases) {
        for (const QString &agent : c.agents) {
            SCOPED_TRACE(std::string(c.name) + " (" + agent.toStdString() + ")");
            // A new machine for each agent in each case, so a program left by an earlier round
            // cannot satisfy a later one.
            Machine machine;
            QTemporaryDir elsewhere;
            // The prefix and the PATH folder are set in all cases but stay empty unless the case
            // puts a program there, so merely naming them must not produce a find.
            const QString npm = elsewhere.filePath(QStringLiteral("npm"));
            const QString onPath = elsewhere.filePath(QStringLiteral("nvm/versions/node/v22/bin"));
            machine.setNpmPrefix(npm);
            // A relative entry is skipped: nothing runs from the current folder.
            machine.setPath(QStringLiteral("bin:") + onPath);
            // Fills in the agent first and then maps the path: "/usr/bin/%1" for codex becomes
            // /usr/bin/codex under the temporary root. The "dir:" mark is not understood here, so
            // the caller strips it with mid(4).
            const auto place = [&](const QString &written) {
                return written == QLatin1String("npm")    ? QDir(npm).filePath(QStringLiteral("bin/") + agent)
                       : written == QLatin1String("path") ? QDir(onPath).filePath(agent)
                                                          : machine.path(written.arg(agent));
            };
            for (const QString &present : c.present) {
                if (present.startsWith(QLatin1String("dir:"))) {
                    QDir().mkpath(place(present.mid(4)));
                } else {
                    writeScript(place(present), "echo 1.0");
                }
            }
            const auto records = machine.scan();
            // Must stop the test when it fails, since records[0] is read next. It also shows that
            // nothing but the agent under test was found.
            ASSERT_EQ(ids(records), QStringList{agent});
            EXPECT_EQ(records[0].executablePath, place(c.expected));
            // The single lookup has to agree with the scan; otherwise a record could show one
            // program while another one is used.
            EXPECT_EQ(AgentDiscovery::locate(agent, machine.places()), place(c.expected));
        }
    }
}

TEST(AgentDiscovery, FindsCodexOnPathAndItsFolderWhereCodexKeepsIt) {
    Machine machine;
    QTemporaryDir elsewhere;
    const QString program =
        writeScript(QDir(elsewhere.path()).filePath(QStringLiteral("bin/codex")), "echo 1.0");
    machine.setPath(QStringLiteral("relative:") + QFileInfo(program).path());
    // Both possible configuration folders exist, ~/.codex and the one set as Codex home, so the
    // last check shows that the set one wins.
    machine.folder(QStringLiteral("~/.codex"));
    const QString codexHome = QDir(elsewhere.path()).filePath(QStringLiteral("codex-home"));
    QDir().mkpath(codexHome);
    machine.setCodexHome(codexHome);

    const auto records = machine.scan();
    ASSERT_EQ(ids(records), QStringList{QStringLiteral("codex")});
    EXPECT_EQ(records[0].executablePath, program);
    EXPECT_EQ(records[0].configDirectory, codexHome);
}

TEST(AgentDiscovery, FindsDesktopApplicationsOnlyByStartableEntriesOrTheirFolders) {
    Machine machine;
    // Under the desktop entry standard Hidden=true means the entry counts as deleted, even though
    // its Exec program exists.
    machine.desktopEntry(QStringLiteral("cursor"),
                         "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n");
    machine.desktopEntry(QStringLiteral("Claude"),
                         "[Desktop Entry]\nType=Link\nURL=https://example.invalid\n");
    // Left behind by an uninstall: its TryExec program is gone.
    machine.desktopEntry(
        QStringLiteral("opencode-desktop"),
        "[Desktop Entry]\nType=Application\nExec=/bin/true\nTryExec=/nonexistent/opencode\n");
    EXPECT_TRUE(machine.scan().empty());

    // The hidden cursor entry is still in place, so the find comes from the folder, and it is the
    // folder that is reported.
    const QString folder = machine.folder(QStringLiteral("/usr/share/cursor"));
    const auto records = machine.scan();
    ASSERT_EQ(ids(records), QStringList{QStringLiteral("cursor")});
    EXPECT_EQ(records[0].executablePath, folder);
}

TEST(AgentDiscovery, OrdersClaudeCodeCodexThenCursor) {
    Machine machine;
    // The application is created first and claude last, so the expected order cannot be the order
    // of creation.
    machine.folder(QStringLiteral("/opt/cursor"));
    machine.script(QStringLiteral("/usr/local/bin/codex"), "true");
    machine.script(QStringLiteral("/usr/local/bin/claude"), "true");
    EXPECT_EQ(ids(machine.scan()), (QStringList{"claude", "codex", "cursor"}));
}

TEST(AgentDiscovery, ReadsTheFirstUsableVersionLine) {
    struct Case {
        const char *name;
        QByteArray script;
        std::optional<QString> expected;
    };
    const QString hundred(100, QLatin1Char('v'));
    // An empty line is passed over, but a line of spaces is taken as the answer and trims to
    // nothing, so "v4" after it is not reached. The cut counts characters, not bytes: 70
    // three-byte characters come back as 60, which is 180 bytes. In the last case the script's
    // read meets the end of input at once and prints "got:" with nothing after it.
    const Case cases[] = {
        {"first line of several", "echo 'v1'; echo 'v2'", QStringLiteral("v1")},
        {"empty first line skipped", "echo; echo '  v3\t'", QStringLiteral("v3")},
        {"spaces-only first line gives none", "printf '   \\nv4\\n'", std::nullopt},
        {"cut to sixty", "echo " + hundred.toUtf8(), QString(60, QLatin1Char('v'))},
        {"sixty Chinese characters stay whole", "printf '版%.0s' $(seq 70)", QString(60, QChar(0x7248))},
        {"silence", "true", std::nullopt},
        {"invalid utf-8", "printf '\\377\\376\\n'", std::nullopt},
        {"standard error counts", "echo 'on stderr' >&2", QStringLiteral("on stderr")},
        {"Codex's warning is no version",
         "echo 'WARN codex_core: could not create PATH aliases: denied' >&2; echo 'codex-cli 0.5'",
         QStringLiteral("codex-cli 0.5")},
        {"nothing but the warning", "echo 'WARNING: could not create PATH aliases' >&2", std::nullopt},
        {"reads no input", "read line; echo \"got:$line\"", QStringLiteral("got:")},
    };
    QTemporaryDir bin;
    // Whatever waits on our own standard input must not reach a probe.
    LeakyStandardInput input("leaked\n");
    for (const Case &c : cases) {
        const QString path = bin.filePath(QStringLiteral("probe"));
        // Removing the old script gives each case a new file under the one path, rather than new
        // text in a file that an earlier shell may still have open.
        QFile::remove(path);
        writeScript(path, c.script);
        EXPECT_EQ(AgentDiscovery::readVersion(path, 5), c.expected) << c.name;
    }
    // A program that does not exist and a path that is a folder both give no version, just as a
    // silent program does.
    EXPECT_EQ(AgentDiscovery::readVersion(bin.filePath(QStringLiteral("missing")), 1), std::nullopt);
    EXPECT_EQ(AgentDiscovery::readVersion(bin.path(), 1), std::nullopt);
}

TEST(AgentDiscovery, StopsProbesThatHangAndKeepsWhatTheyWrote) {
    struct Case {
        const char *name;
        QByteArray script;
        std::optional<QString> expected;
    };
    // A background sleep inherits the output pipe, so waiting for the end of output would last 30
    // seconds even after the shell has exited. With exec the shell is replaced, so a terminate
    // request reaches sleep itself; the script that traps TERM can be ended only by a kill.
    const Case cases[] = {
        {"still running at the deadline", "echo 'slow 1.0'; exec sleep 30", QStringLiteral("slow 1.0")},
        {"ignores the terminate request", "trap '' TERM; echo 'stubborn 2.0'; while :; do sleep 1; done",
         QStringLiteral("stubborn 2.0")},
        {"exits but a grandchild holds the pipe", "echo 'quick 3.0'; sleep 30 &",
         QStringLiteral("quick 3.0")},
        {"terminated while a grandchild holds the pipe", "echo 'both 4.0'; sleep 30 & exec sleep 30",
         QStringLiteral("both 4.0")},
    };
    QTemporaryDir bin;
    for (const Case &c : cases) {
        const QString path = bin.filePath(QStringLiteral("probe"));
        QFile::remove(path);
        writeScript(path, c.script);
        QElapsedTimer timer;
        timer.start();
        // A limit a busy machine still starts the probe within.
        EXPECT_EQ(AgentDiscovery::readVersion(path, 2.0), c.expected) << c.name;
        // The deadline plus the grace, then a kill: far below the programs' 30 seconds.
        EXPECT_LT(timer.elapsed(), 20000) << c.name;
    }
}
