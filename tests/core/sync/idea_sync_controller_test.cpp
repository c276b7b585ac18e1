/*
 * Runs IdeaSyncController inside SyncDevice objects whose transports all lead to one in-memory
 * cloud server, so devices made in the same test can see each other's records. A test prepares
 * local ideas, the stored switch or the account, runs a pass, then compares the status text, the
 * ideas, the journal and the server's request counts. To act in the middle of a pass, a test calls
 * holdAt before starting it, waits until the server reports a waiting request, acts, and only then
 * calls release.
 */
#include "sync/idea_sync_controller.h"

#include "platform/cloud/memory_cloud_database.h"
#include "platform/uuid.h"
#include "sync/cloud_idea_transport.h"
#include "sync/settled_revision.h"
#include "support/sync_device.h"
#include "sync_test_values.h"

#include "support/run_task.h"
#include "support/temp_home.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Op = MemoryCloudServer::Operation;

// Compared whole with statusMessage(), so a change of wording in the controller fails these tests
// until the text here follows.
const QString synced = QStringLiteral("已同步");
const QString off = QStringLiteral("同步已关闭");
const QString waiting = QStringLiteral("等待同步");
const QString syncing = QStringLiteral("正在同步");
const QString unavailable = QStringLiteral("暂时无法同步，本地想法已保留");

class IdeaSyncControllerTest : public testing::Test {
protected:
    // A fresh fixture is built for each test, so request counts and records start over; within a
    // test they add up across devices.
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();

    // The lambda copies the shared pointer instead of capturing the fixture, so a factory keeps
    // the server alive on its own. Each call builds a new transport and database, but over the
    // same server.
    IdeaSyncController::TransportFactory memoryTransport() {
        return [server = server](const QString &container) {
            return std::make_shared<CloudIdeaTransport>(
                std::make_shared<MemoryCloudDatabase>(server, container));
        };
    }
    // Two optionals, two meanings: no container stands for a build without one, and no value for
    // enabled means the key is absent, which is not the same as a stored false.
    std::unique_ptr<SyncDevice> device(std::optional<QString> container = QStringLiteral("iCloud.test"),
                                       std::optional<bool> enabled = true) {
        auto made =
            std::make_unique<SyncDevice>(container, memoryTransport(), [enabled](UserDefaults &defaults) {
                if (enabled) {
                    defaults.setValue(QString::fromLatin1(IdeaSyncController::enabledKey), *enabled);
                } else {
                    defaults.remove(QString::fromLatin1(IdeaSyncController::enabledKey));
                }
            });
        // The device comes back already open. A test that must seed captures before opening builds
        // its SyncDevice itself.
        made->open();
        return made;
    }
    // When the server has no record map to give, this counts 0, so it can't tell a missing zone
    // from an empty one.
    int storedCount() const {
        return int(server->records(QStringLiteral("iCloud.test"), QStringLiteral("QuenbyIdeas"))
                       .value_or(std::map<QString, CloudRecord>{})
                       .size());
    }
};

} // namespace

TEST_F(IdeaSyncControllerTest, WithoutAContainerSyncIsUnavailable) {
    // An unset container and a null string must behave alike.
    for (const std::optional<QString> &container : {std::optional<QString>(), std::optional(QString())}) {
        auto d = device(container, true);
        IdeaSyncController &controller = d->controller();
        EXPECT_FALSE(controller.isAvailable());
        EXPECT_FALSE(controller.isEnabled());
        EXPECT_EQ(controller.statusMessage(), QStringLiteral("此版本暂不支持 iCloud 同步"));
        // The switch was stored as true, and asking again changes nothing: isEnabled() stays false
        // for want of a container, while the stored choice is kept.
        controller.setEnabled(true);
        EXPECT_FALSE(controller.isEnabled());
        EXPECT_EQ(d->defaults().boolean(QString::fromLatin1(IdeaSyncController::enabledKey)), true);
        runTask(controller.synchronizeNow());
        EXPECT_EQ(server->totalRequestCount(), 0);
        // Switching off does work without a container: it is stored, and the status moves from the
        // unavailable text to the plain off text.
        controller.setEnabled(false);
        EXPECT_EQ(d->defaults().boolean(QString::fromLatin1(IdeaSyncController::enabledKey)), false);
        EXPECT_EQ(controller.statusMessage(), off);
    }
}

TEST_F(IdeaSyncControllerTest, TheStoredSwitchDecidesTheStartingState) {
    auto absent = device(QStringLiteral("iCloud.test"), std::nullopt);
    EXPECT_FALSE(absent->controller().isEnabled());
    EXPECT_EQ(absent->controller().statusMessage(), off);
    // A pass on a switched-off controller. The zero request count checked further down covers this
    // call as well as the opening of both devices.
    runTask(absent->controller().synchronizeNow());

    auto on = device(QStringLiteral("iCloud.test"), true);
    EXPECT_TRUE(on->controller().isEnabled());
    EXPECT_EQ(on->controller().statusMessage(), waiting);
    EXPECT_EQ(server->totalRequestCount(), 0);
    // Opening alone writes no journal.
    EXPECT_FALSE(QFile::exists(on->journalPath()));

    // Attached after opening, so it counts only what the save and the pass cause: waiting to
    // syncing, then syncing to synced, which makes 2.
    QSignalSpy statuses(&on->controller(), &IdeaSyncController::statusMessageChanged);
    on->save(QStringLiteral("an idea"));
    on->sync();
    EXPECT_EQ(on->controller().statusMessage(), synced);
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(IdeaSyncControllerTest, APassAskedForDuringAPassReturnsAtOnce) {
    auto d = device();
    server->holdAt(Op::zoneChanges);
    // The task starts running when it is created, and is kept so that it can be finished after the
    // release.
    auto first = d->controller().synchronizeNow();
    ASSERT_TRUE(waitUntil([&] { return server->waitingCount() == 1; }));
    EXPECT_TRUE(d->controller().isSyncing());
    // The server still holds the first pass here, so a second call that waited for it would never
    // come back.
    runTask(d->controller().synchronizeNow());
    EXPECT_EQ(d->controller().statusMessage(), syncing);
    EXPECT_EQ(server->requestCount(Op::zoneChanges), 1);
    server->release();
    runTask(std::move(first));
    EXPECT_EQ(d->controller().statusMessage(), synced);
    EXPECT_FALSE(d->controller().isSyncing());
}

TEST_F(IdeaSyncControllerTest, SwitchingOffOrStoppingTheLoopBeforeApplyKeepsTheStore) {
    // Another device's idea waits in the account.
    auto other = device();
    other->save(QStringLiteral("from elsewhere"));
    other->sync();
    ASSERT_EQ(storedCount(), 1);

    struct Case {
        const char *name;
        bool viaLoop;
        QString status;
    };
    // Both cases interrupt a pass that is already fetching. Switching off ends in the off text;
    // stopping the loop leaves the switch on, so that status goes back to waiting.
    for (const Case &c : {Case{"switched off", false, off}, Case{"loop stopped", true, waiting}}) {
        auto d = device();
        server->holdAt(Op::zoneChanges);
        std::optional<QCoro::Task<void>> pass;
        if (c.viaLoop) {
            // The loop hands back no task to wait for, which is why the end of its pass is read
            // from isSyncing() below.
            d->controller().startLoop();
        } else {
            pass = d->controller().synchronizeNow();
        }
        ASSERT_TRUE(waitUntil([&] { return server->waitingCount() == 1; })) << c.name;
        if (c.viaLoop) {
            d->controller().stopLoop();
        } else {
            d->controller().setEnabled(false);
        }
        // Released only after the interruption, so the answer carrying the other device's idea
        // arrives when it must no longer be applied. In the opposite order the pass could finish
        // normally and fill the store.
        server->release();
        if (pass) {
            runTask(std::move(*pass));
        }
        ASSERT_TRUE(waitUntil([&] { return !d->controller().isSyncing(); })) << c.name;
        EXPECT_EQ(d->controller().statusMessage(), c.status) << c.name;
        EXPECT_TRUE(d->ideas().isEmpty()) << c.name;
        EXPECT_FALSE(d->controller().isLoopRunning()) << c.name;
    }
}

TEST_F(IdeaSyncControllerTest, AnAccountChangeSwitchesSyncOff) {
    auto d = device();
    // This pass runs under the server's starting account, giving the next one an account to differ
    // from.
    d->sync();
    server->setAccount(CloudAccountStatus::available, QStringLiteral("another account"));
    d->sync();
    EXPECT_FALSE(d->controller().isEnabled());
    // The switch is stored as off too, unlike the missing container, which leaves the stored value
    // alone.
    EXPECT_EQ(d->defaults().boolean(QString::fromLatin1(IdeaSyncController::enabledKey)), false);
    EXPECT_EQ(d->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
}

// A paused machine still says why, and offers to join, after it starts again;
// switching sync on or joining ends the pause for good.
TEST_F(IdeaSyncControllerTest, APauseOutlivesARestartUntilSyncIsSwitchedOnOrJoins) {
    const QString paused = QStringLiteral("iCloud 账户已更换，同步已暂停");
    struct Case {
        const char *name;
        // Called on the paused controller after its two restarts.
        std::function<void(IdeaSyncController &)> leave;
        // What a start after leaving the pause shows.
        bool enabled;
        QString status;
    };
    const Case cases[] = {
        {"switched on", [](IdeaSyncController &c) { c.setEnabled(true); }, true, waiting},
        {"switched on, then off by hand",
         [](IdeaSyncController &c) {
             c.setEnabled(true);
             c.setEnabled(false);
         },
         false, off},
        {"joined",
         [](IdeaSyncController &c) {
             // A failed ASSERT in here returns from the lambda only; the checks after leave()
             // still run.
             ASSERT_TRUE(c.joinCurrentAccount());
             runTask(c.synchronizeNow());
             ASSERT_EQ(c.statusMessage(), synced);
         },
         true, waiting},
    };
    // The cases share one server, so each round first sets the account back before making its new
    // device.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->setAccount(CloudAccountStatus::available, QStringLiteral("first account"));
        auto d = device();
        d->save(QStringLiteral("idea"));
        d->sync();
        ASSERT_EQ(d->controller().statusMessage(), synced);
        server->setAccount(CloudAccountStatus::available, QStringLiteral("second account"));
        d->sync();
        ASSERT_EQ(d->controller().statusMessage(), paused);

        // Started again, twice: the pause is restored each time, and no pass runs.
        for (int start = 0; start < 2; ++start) {
            d->open();
            EXPECT_FALSE(d->controller().isEnabled());
            EXPECT_EQ(d->controller().statusMessage(), paused);
            EXPECT_EQ(d->controller().accountProblem(), FolderAccountProblem::anotherAccount);
        }

        c.leave(d->controller());
        EXPECT_EQ(d->controller().isEnabled(), c.enabled);
        // Reopening shows that leaving the pause was stored. The joined case had reached synced,
        // yet shows waiting now, because opening runs no pass.
        d->open();
        EXPECT_EQ(d->controller().isEnabled(), c.enabled);
        EXPECT_EQ(d->controller().statusMessage(), c.status);
        EXPECT_EQ(d->controller().accountProblem(), FolderAccountProblem::none);
    }
}

TEST_F(IdeaSyncControllerTest, AProtectedLocalIdeaKeepsItsTextAndTheEditFromElsewhereBesideIt) {
    // A capture already handed to Codex, and a saved one.
    auto d = std::make_unique<SyncDevice>(QStringLiteral("iCloud.test"), memoryTransport());
    const Capture queued(Uuid::create(), QStringLiteral("sent to Codex"), std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, at(1), at(2), CaptureStatus::queued, std::nullopt,
                         std::nullopt);
    d->seed({queued});
    d->open();
    d->sync();
    ASSERT_EQ(d->controller().statusMessage(), synced);

    // Elsewhere the queued idea is edited and a new idea is written.
    QList<IdeaRevision> heads = d->controller().session()->journal().revisions();
    heads.removeIf([&](const IdeaRevision &r) { return r.idea.id != queued.id; });
    // Exactly one revision of the queued idea must exist, since its id becomes the parent of the
    // edit below.
    ASSERT_EQ(heads.size(), 1);
    // Naming the current head as parent makes this a plain successor, not a rival branch. The
    // conflict comes from the local capture being queued.
    const IdeaRevision edit =
        revision(uuid(1, 5), sharedIdea(queued.id, "edited elsewhere", false, 50), {heads[0].id});
    const IdeaRevision fresh = revision(uuid(2, 5), sharedIdea(uuid(3, 5), "new elsewhere", false, 60));
    for (const IdeaRevision &r : {edit, fresh}) {
        // Written straight to the server under the formatted revision id, the same name the lookup
        // of stored revisions uses below.
        server->putRecord(QStringLiteral("iCloud.test"),
                          CloudRecord{{QStringLiteral("QuenbyIdeas"), Uuid::format(r.id)},
                                      QStringLiteral("QuenbyIdeaRevision"),
                                      r.toJsonBytes(),
                                      {}});
    }
    // The store keeps the text it handed to Codex under the idea's id and says
    // so to the other machines; the edit from elsewhere is kept beside it.
    QList<SharedIdea> expected{SharedIdea{queued.id, queued.text, at(1), at(2), false},
                               sharedIdea(uuid(3, 5), "new elsewhere", false, 60),
                               SharedIdea{SettledRevision::copyID(queued.id, edit.idea), edit.idea.text,
                                          edit.idea.createdAt, edit.idea.updatedAt, false}};
    // The queued id is random and the copy's id is derived from it, so their order differs from
    // run to run; the list is sorted to match ideas().
    std::sort(expected.begin(), expected.end(),
              [](const auto &a, const auto &b) { return idLess(a.id, b.id); });
    d->sync();
    EXPECT_EQ(d->controller().statusMessage(), QStringLiteral("想法存在编辑冲突，原文已保留"));
    // A conflict is reported but doesn't switch sync off.
    EXPECT_TRUE(d->controller().isEnabled());
    EXPECT_EQ(d->ideas(), expected);
    // The decision and the copy: on the account for the other machines.
    const QList<IdeaRevision> decided = d->controller().session()->journal().revisions();
    // One revision from the first pass, the edit and the new idea from elsewhere, then the
    // decision and the copy: 1 + 2 + 2 = 5.
    EXPECT_EQ(decided.size(), 5);
    const auto stored = server->records(QStringLiteral("iCloud.test"), QStringLiteral("QuenbyIdeas"));
    ASSERT_TRUE(stored.has_value());
    for (const IdeaRevision &r : decided) {
        EXPECT_TRUE(stored->contains(Uuid::format(r.id)));
    }

    // Said once: the next pass finds nothing to decide and makes no revision.
    d->sync();
    // The conflict text lasts for one pass.
    EXPECT_EQ(d->controller().statusMessage(), synced);
    EXPECT_EQ(d->ideas(), expected);
    EXPECT_EQ(d->controller().session()->journal().revisions(), decided);
}

TEST_F(IdeaSyncControllerTest, AJournalThatCannotBeLoadedIsNeverTouched) {
    auto d = device();
    d->save(QStringLiteral("local idea"));
    const QList<SharedIdea> before = d->ideas();
    const QByteArray damaged = R"({"version":2,"deviceID":"x"})";
    // No pass has run yet, so the journal's folder may not exist, and QFile doesn't create missing
    // folders.
    QDir().mkpath(QFileInfo(d->journalPath()).absolutePath());
    QFile file(d->journalPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    // Closed before the passes so that the bytes are on disk when the controller reads them.
    file.close();

    // The second pass shows that the first failure left neither a session nor a rewritten file
    // behind.
    for (int pass = 0; pass < 2; ++pass) {
        d->sync();
        EXPECT_EQ(d->controller().statusMessage(), unavailable);
        EXPECT_EQ(d->controller().session(), nullptr);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    file.close();
    EXPECT_EQ(d->ideas(), before);
    // Loading comes before any request, so a journal that fails to load keeps the pass off the
    // network.
    EXPECT_EQ(server->totalRequestCount(), 0);

    // Once the file is gone (the user moved it away), the next pass starts afresh.
    QFile::remove(d->journalPath());
    d->sync();
    EXPECT_EQ(d->controller().statusMessage(), synced);
}

TEST_F(IdeaSyncControllerTest, TheLoopPassesUntilStopped) {
    auto d = device();
    d->controller().setPassInterval(std::chrono::milliseconds(20));
    d->controller().startLoop();
    // Three fetches can't come from a single start of the loop's first pass alone, so the loop
    // must be repeating on its interval.
    ASSERT_TRUE(waitUntil([&] { return server->requestCount(Op::zoneChanges) >= 3; }));
    d->controller().stopLoop();
    // A pass may still be under way when the loop stops; the count is read once it has ended, or
    // its own fetch could look like a new pass.
    ASSERT_TRUE(waitUntil([&] { return !d->controller().isSyncing(); }));
    const int passes = server->requestCount(Op::zoneChanges);
    // Wait past several intervals: a stopped loop starts nothing more.
    QTimer probe;
    int ticks = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(20);
    // Five ticks of 20 ms span about five loop intervals, and waiting this way keeps the event
    // loop running, so a leftover timer would get its chance to fire.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(server->requestCount(Op::zoneChanges), passes);
}

TEST(IdeaSyncControllerPathsTest, TheDefaultJournalLivesInTheDataFolder) {
    // Must exist before the path is asked for, as the expected path lies under this temporary
    // home.
    TempHome home;
    EXPECT_EQ(IdeaSyncController::defaultJournalPath(),
              home.filePath(QStringLiteral(".local/share/QuenbySync/journal.json")));
}
