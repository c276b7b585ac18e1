/*
 * Drives the shell's sync switch end to end on a temporary home, then compares what the menu
 * model, the sync page, the stored settings and the sync folder say. One parameterised test covers
 * a free folder path and two obstacles put there beforehand. A settings window is opened before
 * the switch and another after it, so an already open page has to follow the change too. When sync
 * comes on, the test goes on to save an idea, waits for the loop to write it as a record file, and
 * switches off again.
 */
#include "shell/shell_idea_sync.h"
#include "shell/shell_services.h"
#include "shell/status_menu_model.h"

#include "design/elided_label.h"
#include "l10n/l10n.h"
#include "platform/cloud/cloud_record_file.h"
#include "settings/settings_view.h"
#include "settings/sync_settings_page.h"
#include "store/larkspur_store.h"
#include "sync/idea_revision.h"

#include "support/fake_codex_bridge.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Builds the whole menu from the controller's current state and cuts out the three sync entries.
// The list is empty when the menu has no sync switch, which is why callers check the size before
// indexing.
QList<StatusMenuEntry> syncEntries(const IdeaSyncControlling &sync) {
    StatusMenuState state;
    state.hasStore = true;
    state.sync = StatusMenuState::Sync{sync.isEnabled(), sync.isAvailable(), sync.statusMessage()};
    // The switch, the status line under it and "Sync Now".
    const QList<StatusMenuEntry> all = StatusMenuModel::build(state);
    QList<StatusMenuEntry> entries;
    // Stopping at i + 2 < size leaves room for the two entries after the switch: with 15 entries
    // the last index tried is 12.
    for (qsizetype i = 0; i + 2 < all.size(); ++i) {
        if (all[i].action == StatusMenuAction::toggleCloudSync) {
            entries = all.mid(i, 3);
        }
    }
    return entries;
}

// Whether a record file below the folder holds the idea with that text.
bool folderHoldsIdea(const QString &folder, const QUuid &id, const QString &text) {
    QDirIterator records(folder, {QStringLiteral("*.record")}, QDir::Files, QDirIterator::Subdirectories);
    while (records.hasNext()) {
        // A file that fails to read, decode or parse is passed over, and the search moves on to
        // the next one.
        const auto file = CloudRecordFile::read(records.next());
        const auto decoded = file ? CloudRecordFile::decode(file->bytes) : std::nullopt;
        const auto revision = decoded ? IdeaRevision::fromJsonBytes(decoded->payload) : std::nullopt;
        if (revision && revision->idea.id == id && revision->idea.text == text) {
            return true;
        }
    }
    return false;
}

// Gives null both when the widget is no SettingsView and when its page is not the sync page, so
// one null check covers both.
SyncSettingsPage *syncPage(QWidget *settingsView) {
    const auto *view = qobject_cast<SettingsView *>(settingsView);
    return view ? qobject_cast<SyncSettingsPage *>(view->page()) : nullptr;
}

// What is put in place before the switch: nothing, a plain file at the folder's own path, or a
// directory named account.json inside the folder, which can't be read as a file.
enum class InTheWay { nothing, fileForTheFolder, folderForTheAccount };

struct SwitchCase {
    const char *name;
    InTheWay inTheWay;
    // What the sync page says; none when sync comes on.
    std::optional<QString> reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const SwitchCase &c, std::ostream *out) {
    *out << c.name;
}

class ShellIdeaSyncSwitch : public testing::TestWithParam<SwitchCase> {};

// The menu's switch on a fresh home, with the folder the sync page shows.
TEST_P(ShellIdeaSyncSwitch, SwitchingOnSetsUpTheShownFolderOrLeavesSyncOffAndSaysWhy) {
    const SwitchCase &c = GetParam();
    TempHome home;
    TempSettings settings;
    // The expected titles and reasons are English, so the language is fixed before the services
    // are made.
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    const QString folder = home.filePath(QStringLiteral("Sync/Pebblewright"));
    if (c.inTheWay == InTheWay::fileForTheFolder) {
        // Only the parent is made, which leaves the last part of the path free to be a file.
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Sync"))));
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("x"), 1);
    } else if (c.inTheWay == InTheWay::folderForTheAccount) {
        // mkpath creates the sync folder on the way, so here the folder itself exists and only its
        // account.json is unusable.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/account.json")));
    }
    auto store = LarkspurStore::create(std::make_shared<FakeCodexBridge>());
    ASSERT_TRUE(store.has_value());

    // The application's own services: the status menu's sync and the settings window.
    ShellServices services = ShellServices::standard();
    auto sync = services.makeSyncController(**store, QStringLiteral("iCloud.test"));
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->isAvailable());
    ASSERT_FALSE(sync->isEnabled());
    const QStringList toSyncPage{QStringLiteral("pebblewright"), QStringLiteral("-settingsPage"),
                                 QStringLiteral("sync")};
    std::unique_ptr<QWidget> openBefore(services.makeSettingsView(toSyncPage));
    // A widget counts as visible only when its ancestors are shown, so the label's visibility
    // means nothing until the view is shown.
    openBefore->show();
    auto *shownBefore = syncPage(openBefore.get());
    ASSERT_NE(shownBefore, nullptr);
    EXPECT_EQ(shownBefore->folderLabel()->text(), folder);
    EXPECT_FALSE(shownBefore->folderProblemLabel()->isVisible());

    // As the menu's "iCloud Sync" does: flip the switch, then one pass.
    sync->setEnabled(!sync->isEnabled());
    // This pass runs in the obstacle cases too, so the checks below also prove that it neither
    // turns sync on nor clears the reason.
    runTask(sync->synchronizeNow());

    std::unique_ptr<QWidget> openAfter(services.makeSettingsView(toSyncPage));
    openAfter->show();
    auto *shownAfter = syncPage(openAfter.get());
    ASSERT_NE(shownAfter, nullptr);
    const auto entries = syncEntries(*sync);
    ASSERT_EQ(entries.size(), 3);
    const QString enabledKey = QString::fromLatin1(IdeaSyncController::enabledKey);

    if (c.reason) {
        EXPECT_FALSE(sync->isEnabled());
        // A refused switch must leave the key absent, not stored as false.
        EXPECT_FALSE(settings.defaults().contains(enabledKey));
        EXPECT_FALSE(entries[0].checked);
        EXPECT_EQ(entries[1].title, QStringLiteral("Sync is off"));
        EXPECT_FALSE(entries[2].enabled);
        for (SyncSettingsPage *page : {shownBefore, shownAfter}) {
            EXPECT_TRUE(page->folderProblemLabel()->isVisible());
            EXPECT_EQ(page->folderProblemLabel()->text(), *c.reason);
            EXPECT_EQ(page->folderLabel()->text(), folder);
        }
        // What was in the way is left as it was.
        EXPECT_EQ(QFileInfo(folder).isFile(), c.inTheWay == InTheWay::fileForTheFolder);
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/account.json")).isDir(),
                  c.inTheWay == InTheWay::folderForTheAccount);
        return;
    }

    EXPECT_EQ(settings.defaults().boolean(enabledKey), true);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[1].title, QStringLiteral("Synced"));
    EXPECT_TRUE(entries[2].enabled);
    for (SyncSettingsPage *page : {shownBefore, shownAfter}) {
        EXPECT_FALSE(page->folderProblemLabel()->isVisible());
    }
    // An idea saved afterwards travels with the loop's next pass, as the shell runs it.
    (*store)->setDraftText(QStringLiteral("Ship the sync switch"));
    const auto saved = (*store)->saveCurrent();
    ASSERT_TRUE(saved.has_value());
    // The pass interval is set on the controller inside ShellIdeaSync, so the test needs the
    // concrete type behind the interface.
    auto *shell = qobject_cast<ShellIdeaSync *>(sync.get());
    ASSERT_NE(shell, nullptr);
    shell->controller().setPassInterval(20ms);
    sync->startLoop();
    EXPECT_TRUE(
        waitUntil([&] { return folderHoldsIdea(folder, *saved, QStringLiteral("Ship the sync switch")); }));
    // Stopping the loop before switching off keeps a further pass from mixing into the closing
    // checks.
    sync->stopLoop();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".local/share/QuenbySync/journal.json"))));

    sync->setEnabled(false);
    const auto off = syncEntries(*sync);
    ASSERT_EQ(off.size(), 3);
    EXPECT_FALSE(off[0].checked);
    EXPECT_EQ(off[1].title, QStringLiteral("Sync is off"));
    EXPECT_FALSE(off[2].enabled);
}

// The case without a reason takes the success path; the others give the exact text the page must
// show. The last argument turns the case name into the test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, ShellIdeaSyncSwitch,
    testing::Values(
        SwitchCase{"freshHome", InTheWay::nothing, std::nullopt},
        SwitchCase{
            "aFileWhereTheFolderGoes", InTheWay::fileForTheFolder,
            QStringLiteral("This folder can't be used for sync: files can't be created or written there. "
                           "The sync folder was not changed.")},
        SwitchCase{
            "anAccountFileThatCannotBeRead", InTheWay::folderForTheAccount,
            QStringLiteral("This folder can't be used for sync: its account.json can't be read. The sync "
                           "folder was not changed.")}),
    [](const testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

} // namespace
