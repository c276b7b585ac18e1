// A data folder the user moved elsewhere and linked back, as dotfile managers do.
#include "platform/cloud/folder_cloud_account.h"
#include "support/sync_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where ~/.local/share/QuenbySync leads.
struct LinkCase {
    const char *name;
    // The link is made, but the folder it leads to is not created.
    bool dangling = false;
    // The target belongs to another account: `/` for an ordinary user, or a folder handed over
    // with chown when the test runs as root.
    bool otherOwner = false;
    bool syncs = true;
};

// gtest finds this by argument-dependent lookup, so a failure names the case instead of dumping
// the struct's bytes.
void PrintTo(const LinkCase &c, std::ostream *out) {
    *out << c.name;
}

class LinkedJournalFolder : public testing::TestWithParam<LinkCase> {};

} // namespace

TEST_P(LinkedJournalFolder, SyncsThroughTheUsersOwnLinkAndSaysWhyOtherwise) {
    const LinkCase &c = GetParam();
    QTemporaryDir shared;
    QTemporaryDir otherDisk;
    const QString cloud = shared.filePath(QStringLiteral("Sync/Pebblewright"));
    ASSERT_TRUE(FolderCloudAccount::setUp(cloud).has_value());
    SyncDevice device(QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
                      [&](UserDefaults &defaults) {
                          defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), cloud);
                      });
    // Without root, the system's own root folder is another account's.
    const bool rootFolder = c.otherOwner && ::geteuid() != 0;
    const QString target =
        rootFolder ? QStringLiteral("/") : otherDisk.filePath(QStringLiteral("QuenbySync"));
    if (!c.dangling && !rootFolder) {
        ASSERT_TRUE(QDir().mkpath(target));
    }
    // Reached with effective user 0 alone, which chown to another owner needs.
    if (c.otherOwner && !rootFolder) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    }
    const QString linked = QFileInfo(device.journalPath()).path();
    // Only the parent is made, because QFile::link fails when something already stands at the
    // link's own path.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
    ASSERT_TRUE(QFile::link(target, linked));
    // The link has to stand before the device opens and syncs, since the journal's path runs
    // through it.
    device.open();
    device.save(QStringLiteral("kept on the other disk"));

    // Capturing starts after the setup, so a path found in the output was printed by the pass
    // itself.
    testing::internal::CaptureStderr();
    device.sync();
    const std::string said = testing::internal::GetCapturedStderr();

    // A folder that does not exist lists as empty, so a refused pass that never created it counts
    // 0.
    const qsizetype uploaded =
        QDir(cloud + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas")).entryList(QDir::Files).size();
    if (c.syncs) {
        EXPECT_EQ(device.controller().statusMessage(), QStringLiteral("已同步"));
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/journal.json")).isFile());
        EXPECT_EQ(uploaded, 1);
        return;
    }
    EXPECT_EQ(device.controller().statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));
    EXPECT_NE(said.find(linked.toStdString()), std::string::npos) << said;
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/journal.json")));
    EXPECT_EQ(uploaded, 0);
    // The refused pass must not cost the user the idea saved before it.
    EXPECT_EQ(device.ideas().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(IdeaSync, LinkedJournalFolder,
                         testing::Values(LinkCase{"OwnFolder", false, false, true},
                                         LinkCase{"DanglingLink", true, false, false},
                                         LinkCase{"AnotherUsersFolder", false, true, false}),
                         [](const testing::TestParamInfo<LinkCase> &info) {
                             return std::string(info.param.name);
                         });
