#include "agents/agent_discovery.h"
#include "agents/claude_code_adapter.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

#include <gtest/gtest.h>

namespace {

const QString fakeClaude = QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/agents/claude/fake-claude.sh");

enum class Found { runnable, notRunnable, folder };

// What lies at `path`: the fake `claude`, runnable or not, or a folder of that name.
void place(const QString &path, Found found) {
    QDir().mkpath(QFileInfo(path).path());
    if (found == Found::folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    }
    ASSERT_TRUE(QFile::copy(fakeClaude, path));
    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(
        QFile::setPermissions(path, found == Found::runnable ? readWrite | QFile::ExeOwner : readWrite));
}

// The arguments the fake left beside itself, NUL-terminated; empty when it never ran.
QStringList argumentsAt(const QString &program) {
    QFile file(QFileInfo(program).dir().filePath(QStringLiteral("argv")));
    QStringList arguments;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &argument : file.readAll().split('\0')) {
            arguments.append(QString::fromUtf8(argument));
        }
        arguments.removeLast();
    }
    return arguments;
}

} // namespace

// A `claude` in ~/.local/bin that cannot be run (or a folder of that name) must not hide
// a working one further on: the agents window lists the program the adapter sends through.
TEST(ClaudeProgramLookup, DiscoveryAndTheAdapterTakeTheSameFirstRunnableClaude) {
    enum Place { localBin, npmBin, placeCount };
    struct Case {
        const char *name;
        std::array<std::optional<Found>, placeCount> present;
        std::optional<Place> winner;
    };
    const Case cases[] = {
        {"a runnable ~/.local/bin/claude comes first", {Found::runnable, Found::runnable}, localBin},
        {"a ~/.local/bin/claude that cannot be run is passed over",
         {Found::notRunnable, Found::runnable},
         npmBin},
        {"a folder named claude is passed over", {Found::folder, Found::runnable}, npmBin},
        {"nothing runnable is nothing found", {Found::notRunnable, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        QTemporaryDir npm;
        ScopedEnvironment npmPrefix("NPM_CONFIG_PREFIX", npm.path().toUtf8());
        const std::array<QString, placeCount> paths{home.filePath(QStringLiteral(".local/bin/claude")),
                                                    npm.filePath(QStringLiteral("bin/claude"))};
        for (int at = 0; at < placeCount; ++at) {
            if (c.present[at]) {
                place(paths[at], *c.present[at]);
            }
        }
        const std::optional<QString> expected = c.winner ? std::optional(paths[*c.winner]) : std::nullopt;

        // What the agents window lists.
        EXPECT_EQ(AgentDiscovery::locate(QStringLiteral("claude")), expected);
        // What a message is sent through.
        AgentSession session;
        session.id = QStringLiteral("s");
        const auto sent = runTask(ClaudeCodeAdapter().send(QStringLiteral("hi"), session));
        if (!c.winner) {
            EXPECT_EQ(sent, std::unexpected(AgentAdapterError::notFound()));
            continue;
        }
        EXPECT_TRUE(sent.has_value());
        for (int at = 0; at < placeCount; ++at) {
            EXPECT_EQ(argumentsAt(paths[at]).value(0), at == *c.winner ? QStringLiteral("-p") : QString())
                << paths[at].toStdString();
        }
    }
}
