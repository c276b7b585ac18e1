/*
 * Drives LarkspurStore through task listings, selection, pins, notifications and start-up, with a
 * bridge whose listings the tests supply. Most cases seed rows and settings first, then call
 * open() to load them and refreshWith() to merge a listing. They compare what the store publishes
 * with what fileView() and settingOnDisk() report. Obstacles set by refuseWrites or diskFull come
 * after seeding, so the rows exist but cannot be changed; the checks then tell which state falls
 * back to the file and which stays in memory for another try.
 */
#include "store_fixture.h"

#include <QSignalSpy>

namespace {

// Shown when a listing fails while cached tasks exist; the text below it is for a failure with
// nothing cached.
const QString usingCached = QStringLiteral("Codex App Server 不可用，正在使用缓存任务。");
const QString tasksUnavailable = QStringLiteral("暂时无法读取 Codex 任务。");

// Keeps the order of the items, because the tests compare order as well as membership.
QStringList ids(const QList<WorkContextItem> &items) {
    QStringList result;
    for (const auto &item : items) {
        result << item.id;
    }
    return result;
}

} // namespace

TEST_F(StoreTest, FirstListingChoosesThePinnedTaskAndRemembersIt) {
    open();
    EXPECT_EQ(store->sourceThreadID(), std::nullopt);
    // "b" is older than "a" (20 against 30) but pinned, so it sorts first. With nothing
    // remembered, the first task becomes both source and target.
    refreshWith(QList<WorkContextItem>{task("a", 30), task("b", 20, true)});

    EXPECT_EQ(ids(store->contexts()), (QStringList{"b", "a"}));
    EXPECT_EQ(store->sourceThreadID(), QStringLiteral("b"));
    EXPECT_EQ(store->targetThreadID(), QStringLiteral("b"));
    // An automatic choice is written to the settings just like one made by the user, so the next
    // start finds it.
    EXPECT_EQ(settingOnDisk("sourceThreadID"), QStringLiteral("b"));
    EXPECT_EQ(settingOnDisk("targetThreadID"), QStringLiteral("b"));
    // Only the chosen task gets a selection time; being listed is not enough.
    EXPECT_TRUE(fileView()->workContext("b")->lastSelectedAt.has_value());
    EXPECT_FALSE(fileView()->workContext("a")->lastSelectedAt.has_value());
    EXPECT_FALSE(store->isLoadingContexts());
}

TEST_F(StoreTest, AChosenSourceBecomesTheDefaultTarget) {
    // Only a source is remembered. "a" is newer and would sort first, so a target of "c" shows
    // that the target follows the source and not the top of the list.
    defaults().setValue("sourceThreadID", "c");
    open();
    refreshWith(QList<WorkContextItem>{task("a", 30), task("c", 10)});
    EXPECT_EQ(store->sourceThreadID(), QStringLiteral("c"));
    EXPECT_EQ(store->targetThreadID(), QStringLiteral("c"));
}

TEST_F(StoreTest, ContextsAreOrderedByAvailabilityPinRecencyAndId) {
    // Stored as available, pinned and most recent, but missing from the listing below, which makes
    // it unavailable. That outweighs both its pin and its recency of 99.
    seed({}, {WorkContext{.threadID = "gone-pinned",
                          .title = "G",
                          .projectDirectory = std::nullopt,
                          .projectID = std::nullopt,
                          .isPinned = true,
                          .isAvailable = true,
                          .recency = time(99),
                          .lastSelectedAt = std::nullopt}});
    open();
    refreshWith(
        QList<WorkContextItem>{task("old-pinned", 1, true), task("z", 50), task("m", 50), task("new", 90)});
    // The pin puts recency 1 ahead of 90; then 90 comes before 50; "m" and "z" tie at 50 and go by
    // id; the unavailable task is last.
    EXPECT_EQ(ids(store->contexts()), (QStringList{"old-pinned", "new", "m", "z", "gone-pinned"}));
}

TEST_F(StoreTest, UnlistedTasksStayCachedAsUnavailableAndKeepTheirPin) {
    open();
    refreshWith(QList<WorkContextItem>{task("a", 10), task("b", 20)});
    // The pin is made locally, and the next listing leaves the task out. The row must survive as
    // unavailable with its pin and its old recency.
    store->setPinned(true, "a");
    refreshWith(QList<WorkContextItem>{task("b", 21)});
    ASSERT_EQ(store->contexts().size(), 2);
    const WorkContextItem gone = store->contexts().last();
    EXPECT_EQ(gone.id, QStringLiteral("a"));
    EXPECT_FALSE(gone.isAvailable);
    EXPECT_TRUE(gone.isPinned);
    EXPECT_EQ(gone.recency, time(10));

    // Built without the pin argument, yet expected pinned below: a listing renews title, recency
    // and availability of a known task but does not take away its pin.
    WorkContextItem back = task("a", 40);
    back.title = "Renamed";
    refreshWith(QList<WorkContextItem>{back, task("b", 21)});
    EXPECT_EQ(store->contexts().first(),
              (WorkContextItem{"a", "Renamed", std::nullopt, std::nullopt, true, true, time(40)}));
}

TEST_F(StoreTest, AFailedListingWarnsAndASuccessfulOneClearsOnlyItsOwnWarning) {
    open();
    refreshWith(std::unexpected(CodexBridgeError::executableNotFound()));
    EXPECT_EQ(notificationText(), tasksUnavailable);
    EXPECT_EQ(notificationKind(), WrenNotificationKind::warning);

    refreshWith(QList<WorkContextItem>{task("a")});
    EXPECT_EQ(store->notification(), std::nullopt);

    // One task is cached by now, so the same kind of failure gives the other warning text.
    refreshWith(std::unexpected(CodexBridgeError::timedOut("Listing")));
    EXPECT_EQ(notificationText(), usingCached);
    EXPECT_EQ(store->contexts().size(), 1);
    EXPECT_TRUE(store->contexts().first().isAvailable); // a failed listing changes no row

    // Replaces the listing warning with an unrelated message. The next successful listing must
    // leave it alone, so the store has to tell its own warning from others.
    store->setNotification(WrenNotification::make(WrenNotificationKind::success, "其他消息"));
    refreshWith(QList<WorkContextItem>{task("a")});
    EXPECT_EQ(notificationText(), QStringLiteral("其他消息"));
}

TEST_F(StoreTest, AFailedMergeIsRolledBack) {
    open();
    refreshWith(QList<WorkContextItem>{task("a")});
    // Merging the next listing means inserting "b" and marking "a" unavailable. Only the update is
    // refused, so "b" can vanish only if the merge is undone as a whole.
    refuseWrites("WorkContext", "UPDATE");
    refreshWith(QList<WorkContextItem>{task("b")});
    EXPECT_EQ(ids(store->contexts()), QStringList{"a"});
    EXPECT_TRUE(store->contexts().first().isAvailable);
    // The listing itself succeeded; a merge that cannot be saved is reported with the same warning
    // as a failed listing.
    EXPECT_EQ(notificationText(), usingCached);
}

TEST_F(StoreTest, ARefreshAskedForWhileOneRunsIsDropped) {
    open();
    // Kept in a variable because this refresh stays unfinished until completeListThreads()
    // supplies its answer.
    auto first = store->refreshThreads();
    EXPECT_TRUE(store->isLoadingContexts());
    // Ends although no listing has been supplied yet, so the second request returns at once
    // instead of waiting for the first or asking the bridge again.
    runTask(store->refreshThreads());
    EXPECT_EQ(bridge->listThreadsCallCount(), 1);
    bridge->completeListThreads(QList<WorkContextItem>{task("a")});
    EXPECT_FALSE(store->isLoadingContexts());
    EXPECT_EQ(store->contexts().size(), 1);
}

TEST_F(StoreTest, MissingRouteTitlesAreFilledButPresentOnesKept) {
    // The target title is missing and the source title is only spaces. Both count as blank and are
    // filled from the listed task.
    Capture blank = capture("one", CaptureStatus::saved, 10, QStringLiteral("a"));
    blank.sourceThreadID = QStringLiteral("a");
    blank.sourceTitle = QStringLiteral("  ");
    Capture titled = capture("two", CaptureStatus::saved, 11, QStringLiteral("a"));
    titled.targetTitle = QStringLiteral("Old title");
    seed({blank, titled});
    open();
    refreshWith(QList<WorkContextItem>{task("a")});
    EXPECT_EQ(item(blank.id)->sourceTitle, QStringLiteral("Task a"));
    EXPECT_EQ(item(blank.id)->targetTitle, QStringLiteral("Task a"));
    EXPECT_EQ(item(titled.id)->targetTitle, QStringLiteral("Old title"));
}

TEST_F(StoreTest, SelectionIsStoredAndClearedInUserDefaults) {
    open();
    refreshWith(QList<WorkContextItem>{task("a"), task("b")});
    // A target need not be a cached task: the id is kept and stored, and only targetContext()
    // comes back empty.
    store->setTarget(QStringLiteral("not-cached"));
    EXPECT_EQ(store->targetThreadID(), QStringLiteral("not-cached"));
    EXPECT_EQ(settingOnDisk("targetThreadID"), QStringLiteral("not-cached"));
    EXPECT_EQ(store->targetContext(), std::nullopt);
    // Clearing removes the setting altogether, so nothing is left for the next start to restore.
    store->setSource(std::nullopt);
    EXPECT_EQ(store->sourceThreadID(), std::nullopt);
    EXPECT_EQ(settingOnDisk("sourceThreadID"), std::nullopt);

    // Created after the refresh, so it counts only signals from the pin call. Pinning an unknown
    // id changes nothing and shows no message.
    QSignalSpy contexts(store.get(), &LarkspurStore::contextsChanged);
    store->setPinned(true, QStringLiteral("nope"));
    EXPECT_EQ(contexts.count(), 0);
    EXPECT_EQ(store->notification(), std::nullopt);
}

TEST_F(StoreTest, SavingAPinThatFailsRestoresTheOrderAndSaysSo) {
    open();
    refreshWith(QList<WorkContextItem>{task("a", 20), task("b", 10)});
    refuseWrites("WorkContext", "UPDATE");
    // A pin would move "b" ahead of "a". Once the write is refused, the order falls back to
    // recency, 20 before 10.
    store->setPinned(true, "b");
    EXPECT_EQ(ids(store->contexts()), (QStringList{"a", "b"}));
    EXPECT_FALSE(store->contexts().last().isPinned);
    EXPECT_EQ(notificationText(), QStringLiteral("置顶状态未能保存。"));
}

TEST_F(StoreTest, StartUpRestoresTheRememberedDraftOrTheNewest) {
    Capture failed = capture("failed text", CaptureStatus::failed, 5, QStringLiteral("t-failed"));
    Capture older = capture("older draft", CaptureStatus::draft, 6);
    Capture newest = capture("newest draft", CaptureStatus::draft, 9, QStringLiteral("t-new"));
    Capture saved = capture("saved", CaptureStatus::saved, 20);
    seed({failed, older, newest, saved});
    // The user's own choice of target. A restored draft brings its own target but must not
    // overwrite this setting.
    defaults().setValue("targetThreadID", "t-user");

    // A remembered failed capture is restored even though it is the oldest (5). A remembered saved
    // capture is not taken back into the composer, so the newest draft is used, 9 over 6; the
    // saved one at 20 does not compete. A malformed id and a missing one end the same way.
    const struct {
        std::optional<QString> key;
        QString expectedText;
        QString expectedTarget;
    } cases[] = {
        {failed.id.toString(QUuid::WithoutBraces), "failed text", "t-failed"},
        {saved.id.toString(QUuid::WithoutBraces), "newest draft", "t-new"},
        {QStringLiteral("not-a-uuid"), "newest draft", "t-new"},
        {std::nullopt, "newest draft", "t-new"},
    };
    for (const auto &c : cases) {
        if (c.key) {
            defaults().setValue("activeDraftID", *c.key);
        } else {
            // The rounds share the settings, so the id from the round before has to be removed.
            defaults().remove("activeDraftID");
        }
        open();
        EXPECT_EQ(store->draftText(), c.expectedText);
        EXPECT_EQ(store->targetThreadID(), c.expectedTarget);
        // The draft's route overrides the selection in memory only.
        EXPECT_EQ(settingOnDisk("targetThreadID"), QStringLiteral("t-user"));
    }
}

TEST_F(StoreTest, UnknownStoredStatusesArePublishedAsUnknown) {
    Capture odd = capture("x", CaptureStatus::saved);
    // Set as raw text because the enum cannot express it. The row is still published, not dropped
    // or refused.
    odd.statusRawValue = QStringLiteral("Delivered");
    seed({odd});
    open();
    EXPECT_EQ(item(odd.id)->status, CaptureStatus::unknown);
}

TEST_F(StoreTest, PropertiesNotifyOnlyOnRealChange) {
    seed({capture("a", CaptureStatus::saved)});
    open();
    // The spies are attached after open(), so signals sent during loading are not counted.
    QSignalSpy captures(store.get(), &LarkspurStore::capturesChanged);
    QSignalSpy search(store.get(), &LarkspurStore::searchTextChanged);
    QSignalSpy filter(store.get(), &LarkspurStore::statusFilterChanged);
    QSignalSpy note(store.get(), &LarkspurStore::notificationChanged);
    QSignalSpy contexts(store.get(), &LarkspurStore::contextsChanged);

    // An empty listing merged into an empty cache changes no row, so it must stay silent. Each
    // repeated setter call below must do the same.
    refreshWith(QList<WorkContextItem>{});
    store->setSearchText("q");
    store->setSearchText("q");
    store->setStatusFilter(CaptureStatus::saved);
    store->setStatusFilter(CaptureStatus::saved);
    store->setNotification(std::nullopt);
    EXPECT_EQ(captures.count(), 0);
    EXPECT_EQ(contexts.count(), 0);
    EXPECT_EQ(search.count(), 1);
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(note.count(), 0);
}

TEST_F(StoreTest, AnUnreadableStoreFileFailsConstruction) {
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage, not a database");
    file.close();
    // createStore() hands back the error, so the test can compare it; construction has to fail
    // instead of giving a store without its file.
    const auto created = createStore();
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), PersistenceError::notADatabase);
}

TEST_F(StoreTest, BootstrapReportsADraftItCannotWriteBackAndStillRefreshes) {
    // Ten seconds is meant to outlast the test, so a draft is written only where the test causes
    // it.
    debounce = std::chrono::milliseconds(10'000);
    open();
    store->setDraftText("typed before bootstrap"); // leaves a crash copy for the second load
    refuseWrites("Capture");
    // Lets the refresh inside bootstrap finish by itself, without a call to completeListThreads().
    bridge->setImmediateThreads(QList<WorkContextItem>{task("a")});
    runTask(store->bootstrap());
    EXPECT_EQ(store->contexts().size(), 1);
    EXPECT_EQ(store->draftText(), QStringLiteral("typed before bootstrap"));
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), QStringLiteral("typed before bootstrap"));
    // The refresh succeeded, but the write error is not its warning and stays on show.
    EXPECT_EQ(notificationText(), QStringLiteral("草稿自动保存失败。"));
    EXPECT_EQ(notificationKind(), WrenNotificationKind::error);

    // Nothing typed is lost: once writes work again the pending draft is written.
    allowWrites("Capture");
    // A flush writes only what is pending, so the row below shows that the failed write left its
    // text waiting.
    store->flushDraft();
    ASSERT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures().first().text, QStringLiteral("typed before bootstrap"));
}

// A start that cannot save what it recovers: a delivery the last run left waiting for Codex, and
// the crash copy of what was typed.
struct UnsavedStartCase {
    const char *name;
    // A file that cannot grow, or writes of captures refused outright.
    bool diskFull;
    QString message;
};

// GoogleTest finds this by name and prints the case name in place of the raw bytes of the struct.
void PrintTo(const UnsavedStartCase &c, std::ostream *out) {
    *out << c.name;
}

class UnsavedStart : public StoreTest, public testing::WithParamInterface<UnsavedStartCase> {};

TEST_P(UnsavedStart, ShowsEveryIdeaAndTheCrashCopyAndSavesThemAtTheNextStart) {
    const UnsavedStartCase &c = GetParam();
    const Capture idea = capture("an idea saved last week", CaptureStatus::saved, 5);
    // Long enough that writing it again needs pages the file does not have.
    const Capture interrupted = capture(QString(40'000, u'x'), CaptureStatus::queueing, 6);
    // Seeding comes before the obstacle: start-up then finds both rows but cannot change them or
    // add to them.
    seed({idea, interrupted});
    const QString typed = QStringLiteral("typed just before the crash");
    defaults().setValue(QStringLiteral("draftRecoveryBuffer"), typed);
    diskFull = c.diskFull;
    if (!c.diskFull) {
        refuseWrites("Capture", "UPDATE");
        // Both refusals are needed: marking the interrupted delivery is an update, while turning
        // the crash copy into a draft is an insert.
        refuseWrites("Capture", "INSERT");
    }

    // Failed writes must not fail construction, because the ideas on file can still be read and
    // shown.
    auto created = createStore();
    ASSERT_TRUE(created.has_value());
    store = std::move(*created);
    ASSERT_TRUE(item(idea.id).has_value());
    ASSERT_TRUE(item(interrupted.id).has_value());
    EXPECT_EQ(item(interrupted.id)->status, CaptureStatus::queueing); // as the file still holds it
    EXPECT_EQ(store->draftText(), typed);
    EXPECT_EQ(notificationText(), c.message);
    EXPECT_EQ(notificationKind(), WrenNotificationKind::error);

    // The second load at bootstrap meets the same refusal and says so again.
    store->setNotification(std::nullopt);
    bridge->setImmediateThreads(QList<WorkContextItem>{task("a")});
    runTask(store->bootstrap());
    EXPECT_EQ(store->contexts().size(), 1);
    EXPECT_EQ(store->draftText(), typed);
    EXPECT_EQ(notificationText(), c.message);
    EXPECT_EQ(fileView()->capture(interrupted.id)->status(), CaptureStatus::queueing);
    if (!c.diskFull) {
        EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), typed); // kept for the next start
    }
    // The record of the interrupted delivery must not appear while the status change it belongs to
    // is unsaved.
    EXPECT_TRUE(attempts().isEmpty());

    // The next start with room saves both.
    store.reset();
    // The obstacle goes away while no store is open, so the recovery below belongs to the new
    // start alone.
    diskFull = false;
    if (!c.diskFull) {
        allowWrites("Capture", "UPDATE");
        allowWrites("Capture", "INSERT");
    }
    open();
    EXPECT_EQ(notificationText(), std::nullopt);
    EXPECT_EQ(item(interrupted.id)->status, CaptureStatus::unknown);
    EXPECT_EQ(item(interrupted.id)->lastError, LarkspurStore::interruptedDeliveryNotice());
    // Exactly one attempt, although two earlier loads met the same interrupted delivery: those
    // left nothing behind that could be counted twice.
    ASSERT_EQ(attempts().size(), 1);
    EXPECT_EQ(attempts().first().method, QStringLiteral("codex-cli-interrupted"));
    EXPECT_EQ(store->draftText(), typed);
    ASSERT_TRUE(store->activeDraftID().has_value());
    EXPECT_EQ(fileView()->capture(*store->activeDraftID())->text, typed);
    // The crash copy may go now because its text is in the file as a draft, as the line above has
    // checked.
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), std::nullopt);
}

// The last argument turns each case name into part of the test name, so names must be unique and
// made of characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(
    StoreTest, UnsavedStart,
    testing::Values(
        UnsavedStartCase{"WritesRefused", false,
                         QStringLiteral("本地想法无法保存；中断的投递将在下次启动时标为待确认。")},
        UnsavedStartCase{"DiskFull", true,
                         QStringLiteral("磁盘已满，本地想法无法保存；中断的投递将在下次启动时标为待确认。")}),
    [](const testing::TestParamInfo<UnsavedStartCase> &info) { return std::string(info.param.name); });

TEST_F(StoreTest, ADraftWriteThatFailsAtBootstrapKeepsWhatWasTypedIntoTheStoredDraft) {
    debounce = std::chrono::milliseconds(10'000);
    Capture draft = capture("stored draft", CaptureStatus::draft, 5);
    seed({draft});
    open();
    ASSERT_EQ(store->activeDraftID(), draft.id);
    store->setDraftText("stored draft, then typed on");
    // Here the draft already has a row, so writing it back is an update, unlike the bootstrap test
    // above, where no row existed yet.
    refuseWrites("Capture", "UPDATE"); // the crash copy cannot be written back at bootstrap
    bridge->setImmediateThreads(QList<WorkContextItem>{});
    runTask(store->bootstrap());
    EXPECT_EQ(notificationText(), QStringLiteral("草稿自动保存失败。"));
    // Bootstrap loads a second time while the file still says "stored draft". The typed text must
    // win over that older row.
    EXPECT_EQ(store->draftText(), QStringLiteral("stored draft, then typed on"));
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), QStringLiteral("stored draft, then typed on"));

    allowWrites("Capture", "UPDATE");
    store->flushDraft();
    // The retry lands in the original row, found by its id, and does not create a second draft.
    EXPECT_EQ(fileView()->capture(draft.id)->text, QStringLiteral("stored draft, then typed on"));
}
