/*
 * Checks that program discovery, the bridge's queueing and the adapter's task listing all start
 * one and the same Codex when several places could hold it. Each case gets a fresh home, npm
 * prefix and PATH folder, plants fakes in some of them and names the place expected to win. The
 * lookups are compared by path first; then programs are really started, and the call counts of the
 * fakes show which one ran. The winner's count carries on from the queue step to the listing step,
 * so those two must stay in this order.
 */
#include "agents/agent_discovery.h"
#include "agents/codex_agent_adapter.h"
#include "codex/codex_bridge.h"
#include "process/foundation_process_runner.h"
#include "support/fake_codex.h"
#include "support/run_task.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>

#include <gtest/gtest.h>

namespace {

const QString taskID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

QByteArray threadList() {
    QFile file(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/agents/codex/thread-list.jsonl"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Passes the resolver instead of a path, so the bridge's own lookup decides what gets started.
// Each call builds a new bridge, and with it nothing an earlier case's bridge held can carry over.
std::shared_ptr<CodexBridge> bridgeFindingCodexItself() {
    ProcessRunnerTimings timings;
    timings.terminationGrace = 0.2;
    return std::make_shared<CodexBridge>(
        std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH), timings),
        CodexBridge::environmentResolver(), 5.0, 10.0);
}

} // namespace

// A desktop session's PATH often lacks the folders a terminal adds in its start-up file:
// whatever place discovery lists Codex from, the bridge and the adapter start that program.
TEST(CodexProgramLookup, DiscoveryTheBridgeAndTheAdapterStartTheSameCodex) {
    // The enumerators index placeNames, present, fakes and paths alike, so all four must keep this
    // order, with placeCount last to give their size.
    enum Place { localBin, npmBin, pathEntry, placeCount };
    const char *const placeNames[placeCount] = {"~/.local/bin", "npm's prefix", "a PATH entry"};
    struct Case {
        const char *name;
        std::array<bool, placeCount> present;
        Place winner;
    };
    const Case cases[] = {
        {"only in ~/.local/bin", {true, false, false}, localBin},
        {"only under npm's prefix", {false, true, false}, npmBin},
        {"a PATH entry comes before ~/.local/bin and npm", {true, true, true}, pathEntry},
        {"~/.local/bin comes before npm", {true, true, false}, localBin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        QTemporaryDir npm;
        QTemporaryDir pathFolder;
        ScopedEnvironment npmPrefix("NPM_CONFIG_PREFIX", npm.path().toUtf8());
        // The folders where Codex lies here are not on PATH, except the case's own PATH entry.
        ScopedEnvironment path("PATH", pathFolder.path().toUtf8() + ":/usr/bin:/bin");

        std::array<FakeCodex, placeCount> fakes;
        const std::array<QString, placeCount> paths{home.filePath(QStringLiteral(".local/bin/codex")),
                                                    npm.filePath(QStringLiteral("bin/codex")),
                                                    pathFolder.filePath(QStringLiteral("codex"))};
        for (int place = 0; place < placeCount; ++place) {
            if (c.present[place]) {
                fakes[place].installAt(paths[place]);
            }
        }
        FakeCodex &winner = fakes[c.winner];
        // One output serves both launches: the listing needs these thread lines to come back
        // non-empty, while the queue step is judged by its outcome and arguments.
        winner.setStdout(threadList());
        const QString expected = paths[c.winner];

        // What the agents window lists.
        EXPECT_EQ(AgentDiscovery::locate(QStringLiteral("codex")), expected);
        // What the bridge queues through.
        EXPECT_EQ(CodexBridge::environmentResolver()(), expected);
        EXPECT_EQ(runTask(bridgeFindingCodexItself()->queue(QStringLiteral("ship it"), taskID)),
                  QueueDeliveryOutcome::queued(0));
        // Calls are numbered from 1, so arguments(1) is the queue launch and arguments(2) the
        // app-server one. The count is settled before either is read.
        ASSERT_EQ(winner.calls(), 1);
        EXPECT_EQ(winner.arguments(1).value(0), QStringLiteral("queue"));
        // What the agents window reads tasks with.
        CodexAgentAdapter adapter;
        const auto sessions = runTask(adapter.listSessions(5));
        ASSERT_TRUE(sessions.has_value());
        EXPECT_FALSE(sessions->isEmpty());
        ASSERT_EQ(winner.calls(), 2);
        EXPECT_EQ(winner.arguments(2), QStringList{QStringLiteral("app-server")});

        // Catches a program that was started besides the winner, which comparing paths can't show.
        // In the third case all three are installed, and the two losers must still stand at 0.
        for (int place = 0; place < placeCount; ++place) {
            if (place != c.winner) {
                EXPECT_EQ(fakes[place].calls(), 0) << placeNames[place];
            }
        }
    }
}
