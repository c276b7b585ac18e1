/*
 * Checks that installing the hook and reading replies both follow CODEX_HOME, and fall back to
 * .codex under the home folder when the variable is unset or empty. Each case makes a fresh home,
 * sets the variable, plants sessions, and then asks the path helper, the hook installer and the
 * reply reader in turn. The planted replies differ by folder, so the text that comes back tells
 * which folder was read. The variable has to be in place before a path is asked for.
 */
#include "hooks/codex_hooks.h"
#include "platform/app_paths.h"
#include "remote/codex_session_reply_reader.h"
#include "support/fake_codex.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString taskID = QStringLiteral("5973b6c0-94b8-487b-a530-2aeb6098ae0e");

// One session of the task below `codexFolder`/sessions, as Codex writes it.
void writeSession(const QString &codexFolder, const QString &reply) {
    const QString path = codexFolder + QStringLiteral("/sessions/2025/05/07/rollout-2025-05-07T17-24-21-") +
                         taskID + QStringLiteral(".jsonl");
    // Creates the Codex folder itself along with the dated folders below it, so calling this also
    // decides whether that folder exists.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(codexAssistantLine(reply));
}

} // namespace

// Codex keeps its sessions and hooks.json in $CODEX_HOME when that is set: the hook goes
// where Codex reads it, and the phone's replies come from where Codex writes them.
TEST(CodexHome, HooksAndSessionsLieWhereCodexKeepsThem) {
    enum Setting { unset, empty, elsewhere, missingFolder };
    struct Case {
        const char *name;
        Setting setting;
        bool installs;
    };
    const Case cases[] = {
        {"unset: ~/.codex", unset, true},
        {"empty: ~/.codex", empty, true},
        {"set: that folder", elsewhere, true},
        {"set to a missing folder: that folder, never created", missingFolder, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        QTemporaryDir outside;
        const QString homeCodex = home.filePath(QStringLiteral(".codex"));
        const QString configured = outside.filePath(QStringLiteral("codex-home"));
        // No value stands for a variable that is not set at all, an empty array for one that is
        // set to nothing. Both must lead to ~/.codex.
        std::optional<QByteArray> variable;
        if (c.setting == empty) {
            variable = QByteArray();
        } else if (c.setting == elsewhere || c.setting == missingFolder) {
            variable = configured.toUtf8();
        }
        ScopedEnvironment codexHome("CODEX_HOME", variable);
        const bool usesConfigured = c.setting == elsewhere || c.setting == missingFolder;
        const QString expected = usesConfigured ? configured : homeCodex;

        // Both folders hold a session of the task; only Codex's own counts.
        writeSession(homeCodex, QStringLiteral("from ~/.codex"));
        // The missing-folder case gets no session, because writing one would create the very
        // folder whose absence it tests.
        if (c.setting == elsewhere) {
            writeSession(configured, QStringLiteral("from CODEX_HOME"));
        }
        const QString homeHooks = homeCodex + QStringLiteral("/hooks.json");
        // Nothing has been installed yet, so a hooks.json found later was put there by install().
        ASSERT_FALSE(QFile::exists(homeHooks));

        EXPECT_EQ(AppPaths::codexHome(), expected);
        const CodexHooks hooks(home.path());
        EXPECT_EQ(hooks.hooksFile(), expected + QStringLiteral("/hooks.json"));
        const auto installed = hooks.install();
        EXPECT_EQ(installed.has_value(), c.installs);
        if (c.setting == missingFolder) {
            EXPECT_EQ(installed, std::unexpected(CodexHooksError::codexHomeMissing));
        }
        EXPECT_EQ(hooks.isInstalled(), c.installs);
        EXPECT_EQ(QFile::exists(expected + QStringLiteral("/hooks.json")), c.installs);
        if (usesConfigured) {
            // With CODEX_HOME set, the home folder stays untouched even when installing fails,
            // although ~/.codex exists and could have taken the file.
            EXPECT_FALSE(QFile::exists(homeHooks));
        }
        if (c.setting == missingFolder) {
            EXPECT_FALSE(QFileInfo::exists(configured));
        }
        // The hook script and its log stay in ~/.brisklet whatever Codex's folder.
        EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".brisklet/brisklet-hook.sh"))));

        const CodexSessionReplyReader reader(CodexSessionReplyReader::defaultSessionsDirectory());
        EXPECT_EQ(reader.sessionsDirectory(), expected + QStringLiteral("/sessions"));
        // For a missing folder no reply is expected, even though ~/.codex holds a session with the
        // same ID: the reader must not fall back to it.
        const std::optional<QString> reply = c.setting == missingFolder ? std::nullopt
                                             : usesConfigured
                                                 ? std::optional(QStringLiteral("from CODEX_HOME"))
                                                 : std::optional(QStringLiteral("from ~/.codex"));
        EXPECT_EQ(reader.latestAssistantText(taskID), reply);
        const auto messages = reader.messages(taskID, 10);
        // The planted session has one message, so asking for up to 10 gives one or none. This must
        // be an ASSERT, since messages[0] is read next.
        ASSERT_EQ(messages.size(), reply ? 1 : 0);
        if (reply) {
            EXPECT_EQ(messages[0].text, *reply);
        }
    }
}
