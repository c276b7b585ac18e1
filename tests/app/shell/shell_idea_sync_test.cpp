#include "shell/shell_idea_sync.h"
#include "shell/shell_services.h"
#include "shell/status_menu_model.h"

#include "l10n/l10n.h"
#include "platform/cloud/folder_cloud_account.h"
#include "store/larkspur_store.h"

#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <gtest/gtest.h>

namespace {

QList<StatusMenuEntry> syncEntries(const IdeaSyncControlling &sync) {
    StatusMenuState state;
    state.hasStore = true;
    state.sync = StatusMenuState::Sync{sync.isEnabled(), sync.isAvailable(), sync.statusMessage()};
    // The switch, the status line under it and "Sync Now".
    const QList<StatusMenuEntry> all = StatusMenuModel::build(state);
    QList<StatusMenuEntry> entries;
    for (qsizetype i = 0; i + 2 < all.size(); ++i) {
        if (all[i].action == StatusMenuAction::toggleCloudSync) {
            entries = all.mid(i, 3);
        }
    }
    return entries;
}

} // namespace

TEST(ShellIdeaSyncTest, TheStandardServicesRunTheRealControllerOverTheCloudFolder) {
    TempHome home;
    TempSettings settings;
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    auto store = LarkspurStore::create(std::make_shared<FakeCodexBridge>());
    ASSERT_TRUE(store.has_value());

    auto sync = ShellServices::standard().makeSyncController(**store, QStringLiteral("iCloud.test"));
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isAvailable());
    EXPECT_FALSE(sync->isEnabled());

    // Switched on from the menu with no folder set up yet: local ideas stay, the menu says so.
    sync->setEnabled(true);
    runTask(sync->synchronizeNow());
    EXPECT_EQ(sync->statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));
    auto entries = syncEntries(*sync);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[1].title, QStringLiteral("Sync unavailable. Local ideas are safe"));
    EXPECT_TRUE(entries[2].enabled);

    // Once the default folder (~/Sync/Pebblewright) is set up, the next pass syncs.
    ASSERT_TRUE(FolderCloudAccount::setUp(home.filePath(QStringLiteral("Sync/Pebblewright"))).has_value());
    runTask(sync->synchronizeNow());
    EXPECT_EQ(sync->statusMessage(), QStringLiteral("已同步"));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".local/share/QuenbySync/journal.json"))));

    sync->setEnabled(false);
    entries = syncEntries(*sync);
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(entries[1].title, QStringLiteral("Sync is off"));
    EXPECT_FALSE(entries[2].enabled);
}
