// Two machines that share one folder, the way a file-sync tool shares it.
#include "platform/cloud/folder_cloud_account.h"
#include "sync_device.h"
#include "sync_test_values.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FolderSyncTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
        a = makeDevice();
        b = makeDevice();
    }

    QString cloudFolder() const { return shared.filePath(QStringLiteral("Sync/Pebblewright")); }

    std::unique_ptr<SyncDevice> makeDevice() {
        auto device = std::make_unique<SyncDevice>(
            QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
            [this](UserDefaults &defaults) {
                defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), cloudFolder());
            });
        device->open();
        return device;
    }

    qsizetype storedRevisions() const {
        return QDir(cloudFolder() + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas"))
            .entryList(QDir::Files)
            .size();
    }

    static QStringList texts(const QList<SharedIdea> &ideas) {
        QStringList result;
        for (const SharedIdea &idea : ideas) {
            result.append(idea.text);
        }
        return result;
    }

    QTemporaryDir shared;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

} // namespace

TEST_F(FolderSyncTest, AnIdeaSavedOnOneMachineReachesTheOther) {
    const QUuid id = a->save(QStringLiteral("written on a"));
    a->sync();
    b->sync();
    ASSERT_EQ(b->ideas().size(), 1);
    EXPECT_EQ(b->ideas()[0].id, id);
    EXPECT_EQ(b->ideas()[0].text, QStringLiteral("written on a"));
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));

    // The revision is one file in the container's zone folder.
    const QDir zone(cloudFolder() + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas"));
    EXPECT_EQ(zone.entryList(QDir::Files).size(), 1);
}

TEST_F(FolderSyncTest, ConcurrentEditsKeepBothTextsOnBothMachines) {
    const QUuid id = a->save(QStringLiteral("original"));
    a->sync();
    b->sync();
    ASSERT_TRUE(a->store().updateText(id, QStringLiteral("edited on a")));
    ASSERT_TRUE(b->store().updateText(id, QStringLiteral("edited on b")));
    const QUuid onlyOnB = b->save(QStringLiteral("another idea on b"));
    a->sync();
    b->sync();
    a->sync();

    EXPECT_EQ(a->ideas(), b->ideas());
    QStringList both = texts(a->ideas());
    both.sort();
    EXPECT_EQ(both, (QStringList{"another idea on b", "edited on a", "edited on b"}));
    QSet<QUuid> ids;
    for (const SharedIdea &idea : a->ideas()) {
        ids.insert(idea.id);
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.contains(id) && ids.contains(onlyOnB));

    // Further passes change nothing and delete nothing.
    const QList<SharedIdea> settled = a->ideas();
    a->sync();
    b->sync();
    EXPECT_EQ(a->ideas(), settled);
    EXPECT_EQ(b->ideas(), settled);
    EXPECT_EQ(a->store().captures().size(), 3);
}

TEST_F(FolderSyncTest, AnotherAccountInTheFolderPausesSync) {
    a->save(QStringLiteral("idea"));
    a->sync();
    ASSERT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));

    // The folder is set up anew elsewhere: another account file arrives.
    QFile::remove(cloudFolder() + QStringLiteral("/account.json"));
    ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
    EXPECT_FALSE(a->controller().isEnabled());
    EXPECT_EQ(a->ideas().size(), 1);
}

TEST_F(FolderSyncTest, AnotherFolderChosenInTheSettingsIsUsedFromTheNextPass) {
    a->save(QStringLiteral("idea"));
    a->sync();
    // The shared folder moved: the same account, somewhere else.
    const QString moved = shared.filePath(QStringLiteral("Moved/Pebblewright"));
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(QFile::copy(cloudFolder() + QStringLiteral("/account.json"),
                            moved + QStringLiteral("/account.json")));
    a->defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), moved);
    a->save(QStringLiteral("after the move"));
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // Every revision is uploaded again into the new folder.
    EXPECT_EQ(
        QDir(moved + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas")).entryList(QDir::Files).size(),
        2);

    // A folder of another account pauses sync.
    const QString foreign = shared.filePath(QStringLiteral("Foreign"));
    ASSERT_TRUE(FolderCloudAccount::setUp(foreign).has_value());
    a->defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), foreign);
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
}

TEST_F(FolderSyncTest, AMissingFolderIsNoAccount) {
    a->save(QStringLiteral("kept locally"));
    ASSERT_TRUE(QDir(cloudFolder()).removeRecursively());
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));
    EXPECT_TRUE(a->controller().isEnabled());
    EXPECT_EQ(texts(a->ideas()), QStringList{"kept locally"});
    EXPECT_FALSE(QFileInfo::exists(cloudFolder()));
}

namespace {

// Which machine's revision ids come first: the order decides which head of an
// idea with two keeps the idea's id.
struct RevisionOrder {
    const char *name;
    int groupOnA;
    int groupOnB;
    // What a's store shows under the idea's own id once both heads are known.
    const char *ideaOnA;
    bool ideaOnAArchived;
};

class FolderSyncRevisionOrderTest : public FolderSyncTest, public testing::WithParamInterface<RevisionOrder> {
protected:
    static void numberRevisions(SyncDevice &device, int group) {
        device.controller().setRevisionIDSource([group, next = 0]() mutable { return uuid(++next, group); });
    }

    // The store's ideas as (text, archived), sorted.
    static QList<std::pair<QString, bool>> shown(SyncDevice &device) {
        QList<std::pair<QString, bool>> result;
        for (const SharedIdea &idea : device.ideas()) {
            result.append({idea.text, idea.archived});
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

} // namespace

TEST_P(FolderSyncRevisionOrderTest, AnEditTheOtherStoreRefusedSurvivesItsLocalChange) {
    numberRevisions(*a, GetParam().groupOnA);
    numberRevisions(*b, GetParam().groupOnB);
    const QUuid id = a->save(QStringLiteral("T"));
    a->sync();
    b->sync();
    // On b the idea goes to a Codex task, so its text is protected there.
    b->bridge().setImmediateThreads(FakeCodexBridge::ThreadsResult(QList<WorkContextItem>{
        WorkContextItem{.id = QStringLiteral("t1"), .title = QStringLiteral("Task")}}));
    runTask(b->store().refreshThreads());
    ASSERT_TRUE(b->store().updateRoute(id, std::nullopt, QStringLiteral("t1")));
    b->bridge().setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    runTask(b->store().queue(id));
    ASSERT_EQ(b->store().captures().constFirst().status, CaptureStatus::queued);
    b->sync();
    a->sync();

    ASSERT_TRUE(a->store().updateText(id, QStringLiteral("T2")));
    a->sync();
    b->sync();
    ASSERT_EQ(b->controller().statusMessage(), QStringLiteral("想法存在编辑冲突，原文已保留"));
    ASSERT_EQ(texts(b->ideas()), QStringList{"T"});
    // The refusal repeats, but the older text b still shows is no new edit.
    const qsizetype beforeRetry = storedRevisions();
    b->sync();
    EXPECT_EQ(storedRevisions(), beforeRetry);

    // b archives the text it shows: that supersedes T, not the T2 it never
    // showed, so the idea has two heads.
    b->store().archive(id);
    for (int round = 0; round < 2; ++round) {
        b->sync();
        a->sync();
    }
    // Each machine shows both texts once: b keeps its archived T under the
    // idea's id and shows T2 beside it.
    const QList<std::pair<QString, bool>> both{{QStringLiteral("T"), true}, {QStringLiteral("T2"), false}};
    EXPECT_EQ(shown(*a), both);
    EXPECT_EQ(shown(*b), both);
    const auto under = [&](SyncDevice &device) {
        const QList<SharedIdea> ideas = device.ideas();
        const auto found =
            std::find_if(ideas.begin(), ideas.end(), [&](const SharedIdea &idea) { return idea.id == id; });
        return found == ideas.end() ? std::pair<QString, bool>{} : std::pair{found->text, found->archived};
    };
    EXPECT_EQ(under(*b), std::pair(QStringLiteral("T"), true));
    EXPECT_EQ(under(*a), std::pair(QString::fromUtf8(GetParam().ideaOnA), GetParam().ideaOnAArchived));
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));
    // The capture, b's queue, a's edit and b's archive: no copy came back as an idea of its own.
    EXPECT_EQ(storedRevisions(), 4);
    EXPECT_EQ(a->controller().session()->journal().revisions(),
              b->controller().session()->journal().revisions());

    // Settled: further passes make no revision and change nothing on either machine.
    const QList<SharedIdea> onA = a->ideas();
    const QList<SharedIdea> onB = b->ideas();
    for (int round = 0; round < 2; ++round) {
        b->sync();
        a->sync();
    }
    EXPECT_EQ(storedRevisions(), 4);
    EXPECT_EQ(a->controller().session()->journal().revisions().size(), 4);
    EXPECT_EQ(b->controller().session()->journal().revisions().size(), 4);
    EXPECT_EQ(a->ideas(), onA);
    EXPECT_EQ(b->ideas(), onB);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, FolderSyncRevisionOrderTest,
                         testing::Values(RevisionOrder{"TheEditComesFirst", 1, 2, "T2", false},
                                         RevisionOrder{"TheArchiveComesFirst", 2, 1, "T", true}),
                         [](const testing::TestParamInfo<RevisionOrder> &info) {
                             return std::string(info.param.name);
                         });
