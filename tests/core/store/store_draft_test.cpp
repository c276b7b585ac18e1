/*
 * Follows the composer's text from keystroke to database and back after a crash. An edit puts a
 * crash copy in the settings at once and schedules a debounced write. When that write or
 * flushDraft() succeeds, the text is in a draft row and the copy is removed; when it fails, the
 * copy and the pending text stay for another try. At the next start a leftover copy is restored,
 * unless it repeats a capture already saved. Tests set debounce before open(), long when the timer
 * must not fire and short when it should.
 */
#include "store_fixture.h"

#include "platform/uuid.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Lets a test count drafts apart from captures of other statuses in the same list.
QList<CaptureItem> drafts(const QList<CaptureItem> &items) {
    QList<CaptureItem> result;
    for (const auto &item : items) {
        if (item.status == CaptureStatus::draft) {
            result << item;
        }
    }
    return result;
}

} // namespace

TEST_F(StoreTest, ABurstOfEditsWritesOneDraftAfterTheQuietPeriod) {
    debounce = std::chrono::milliseconds(250);
    open();
    QSignalSpy captures(store.get(), &LarkspurStore::capturesChanged);
    QElapsedTimer clock;
    clock.start();
    store->setDraftText("a");
    store->setDraftText("ab");
    store->setDraftText("abc");
    // The crash copy is on disk before the keystroke returns.
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), QStringLiteral("abc"));
    EXPECT_TRUE(store->captures().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return !store->captures().isEmpty(); }));
    // The clock starts before the first edit, so the whole 250 ms wait is covered. The bound is 10
    // ms lower to leave room for timer and clock rounding.
    EXPECT_GE(clock.elapsed(), 240);
    // Three edits give one signal, so the earlier scheduled writes were replaced and not merely
    // delayed.
    EXPECT_EQ(captures.count(), 1);
    ASSERT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures().first().text, QStringLiteral("abc"));
    EXPECT_EQ(store->captures().first().status, CaptureStatus::draft);
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), std::nullopt);
    // The id is stored in upper case without braces. QUuid prints lower case, hence the conversion
    // before comparing.
    EXPECT_EQ(settingOnDisk("activeDraftID"),
              store->activeDraftID()->toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(StoreTest, TheSameTextAgainStagesAndNotifiesNothing) {
    open();
    store->setDraftText("idea");
    ASSERT_TRUE(waitUntil([&] { return store->captures().size() == 1; }));
    QSignalSpy text(store.get(), &LarkspurStore::draftTextChanged);
    QSignalSpy captures(store.get(), &LarkspurStore::capturesChanged);
    store->setDraftText("idea");
    // The first write removed the crash copy, and setting the same text must not put it back.
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), std::nullopt);
    // A write scheduled by the second call would have fallen due before this.
    ASSERT_TRUE(waitPastTimersDueWithin(debounce * 3));
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(captures.count(), 0);
}

TEST_F(StoreTest, ClearingTheComposerWritesTheEmptyTextIntoTheDraft) {
    open();
    store->setDraftText("x");
    ASSERT_TRUE(waitUntil([&] { return store->captures().size() == 1; }));
    // Emptying the composer counts as an edit, not as a discard: the same row stays a draft with
    // empty text.
    store->setDraftText("");
    ASSERT_TRUE(waitUntil([&] { return store->captures().first().text.isEmpty(); }));
    EXPECT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures().first().status, CaptureStatus::draft);
}

TEST_F(StoreTest, ACrashCopyWinsAtTheNextStartUp) {
    debounce = std::chrono::milliseconds(10'000); // the write never happens before the "crash"
    open();
    store->setDraftText("typed");
    store->setDraftText("typed then crashed");
    EXPECT_TRUE(store->captures().isEmpty());
    open(); // the old store is dropped without flushing

    EXPECT_EQ(store->draftText(), QStringLiteral("typed then crashed"));
    // The text never reached the database before the restart, so this single draft was created
    // from the crash copy while loading.
    ASSERT_EQ(drafts(store->captures()).size(), 1);
    EXPECT_EQ(drafts(store->captures()).first().text, QStringLiteral("typed then crashed"));
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), std::nullopt);
}

TEST_F(StoreTest, ACrashCopyOverwritesTheRememberedDraft) {
    Capture failed = capture("old text", CaptureStatus::failed, 5, QStringLiteral("t"));
    failed.lastError = QStringLiteral("Codex could not queue the message.");
    seed({failed});
    // Names the failed capture as the active draft, so the newer text goes into that row and not
    // into a new one.
    defaults().setValue("activeDraftID", failed.id.toString(QUuid::WithoutBraces));
    defaults().setValue("draftRecoveryBuffer", "newer text");
    open();
    EXPECT_EQ(store->draftText(), QStringLiteral("newer text"));
    EXPECT_EQ(item(failed.id)->text, QStringLiteral("newer text"));
    // With its text replaced, the capture no longer matches what failed to send, so it becomes a
    // draft again and loses its error.
    EXPECT_EQ(item(failed.id)->status, CaptureStatus::draft);
    EXPECT_EQ(item(failed.id)->lastError, std::nullopt);
}

TEST_F(StoreTest, FlushWritesAPendingDraftAtOnce) {
    debounce = std::chrono::milliseconds(10'000);
    open();
    store->flushDraft(); // nothing pending: nothing written
    EXPECT_TRUE(store->captures().isEmpty());
    store->setDraftText("quit now");
    store->flushDraft();
    ASSERT_EQ(store->captures().size(), 1);
    // Read through fileView(), to show that the text is on file and not just in the store's list.
    EXPECT_EQ(fileView()->capture(store->captures().first().id)->text, QStringLiteral("quit now"));
}

TEST_F(StoreTest, AFailedDraftWriteKeepsTheTextAndTriesAgain) {
    debounce = std::chrono::milliseconds(10'000);
    open();
    refuseWrites("Capture");
    store->setDraftText("keep me");
    store->flushDraft();
    EXPECT_TRUE(store->captures().isEmpty());
    // No id is taken on until the row is saved; otherwise the store would point at a draft that
    // does not exist.
    EXPECT_EQ(store->activeDraftID(), std::nullopt);
    EXPECT_EQ(notificationText(), QStringLiteral("草稿自动保存失败。"));
    EXPECT_EQ(store->draftText(), QStringLiteral("keep me"));
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), QStringLiteral("keep me"));

    allowWrites("Capture");
    // The failed write left the draft pending, so another flush is enough without any new edit.
    store->flushDraft();
    ASSERT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures().first().text, QStringLiteral("keep me"));
}

TEST_F(StoreTest, DiscardedDraftIsNotBroughtBackByBootstrap) {
    Capture older = capture("a draft discarded last week", CaptureStatus::draft, 3);
    Capture draft = capture("yesterday's draft", CaptureStatus::draft, 5);
    seed({older, draft});
    open();
    ASSERT_EQ(store->draftText(), QStringLiteral("yesterday's draft"));

    // "-cleardraft" at launch, then the delegate's bootstrap.
    store->discardActiveDraft();
    bridge->setImmediateThreads(QList<WorkContextItem>{});
    runTask(store->bootstrap());

    // Bootstrap loads again, and a start without a remembered id would pick the newest draft. The
    // discard must therefore hold through that load, for the older draft too.
    EXPECT_EQ(store->draftText(), QString());
    EXPECT_EQ(store->activeDraftID(), std::nullopt);
    EXPECT_EQ(settingOnDisk("activeDraftID"), std::nullopt);
    ASSERT_TRUE(item(draft.id).has_value()); // kept, not deleted
    EXPECT_EQ(item(draft.id)->status, CaptureStatus::draft);
    EXPECT_EQ(item(older.id)->status, CaptureStatus::draft);
}

// A crash right after the composer's text was saved (or saved for delivery), before its crash
// copy was removed: the database holds the capture, the settings still name it and hold the copy.
struct CrashAfterSaveCase {
    const char *name;
    CaptureStatus storedStatus;
    QString storedText;
    QString crashCopy;
    // True when the crash copy differs from the stored text, which means something was typed after
    // the save.
    bool comesBackAsDraft;
};

void PrintTo(const CrashAfterSaveCase &c, std::ostream *out) {
    *out << c.name;
}

class CrashAfterSaveTest : public StoreTest, public testing::WithParamInterface<CrashAfterSaveCase> {};

TEST_P(CrashAfterSaveTest, ACrashCopyOfTheSavedTextIsDroppedAndAnyOtherTextComesBack) {
    const CrashAfterSaveCase &c = GetParam();
    const Capture saved = capture(c.storedText, c.storedStatus, 5, QStringLiteral("t"));
    seed({saved});
    defaults().setValue("activeDraftID", Uuid::format(saved.id));
    defaults().setValue("draftRecoveryBuffer", c.crashCopy);

    open();
    bridge->setImmediateThreads(QList<WorkContextItem>{});
    runTask(store->bootstrap()); // the second load of the start must not bring it back either

    ASSERT_TRUE(item(saved.id).has_value());
    EXPECT_EQ(item(saved.id)->text, c.storedText);
    // The saved capture must not be turned back into a draft, even though the settings still name
    // it as the active one.
    EXPECT_NE(item(saved.id)->status, CaptureStatus::draft);
    // The copy goes in both outcomes: dropped as a repeat, or moved into a draft of its own.
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), std::nullopt);
    const QList<CaptureItem> restored = drafts(store->captures());
    if (c.comesBackAsDraft) {
        ASSERT_EQ(restored.size(), 1);
        EXPECT_EQ(restored.first().text, c.crashCopy);
        EXPECT_EQ(store->draftText(), c.crashCopy);
        // The composer now points at the new draft, so further typing cannot overwrite the saved
        // capture.
        EXPECT_EQ(store->activeDraftID(), restored.first().id);
    } else {
        EXPECT_TRUE(restored.isEmpty());
        EXPECT_EQ(store->draftText(), QString());
        EXPECT_EQ(store->captures().size(), 1);
    }
}

// The accented pair is the same word spelled with one code point or with a letter plus a combining
// accent, so texts must be compared after Unicode normalization. Spaces do count: one added at the
// end makes a different text, which comes back as a draft.
INSTANTIATE_TEST_SUITE_P(
    Store, CrashAfterSaveTest,
    testing::Values(
        CrashAfterSaveCase{"Saved", CaptureStatus::saved, QStringLiteral("ship the beta"),
                           QStringLiteral("ship the beta"), false},
        CrashAfterSaveCase{"SavedInAnotherNormalForm", CaptureStatus::saved,
                           QString::fromUtf8("caf\u00e9 menu"), QString::fromUtf8("cafe\u0301 menu"), false},
        CrashAfterSaveCase{"SavedForDelivery", CaptureStatus::queueing, QStringLiteral("ask Codex"),
                           QStringLiteral("ask Codex"), false},
        CrashAfterSaveCase{"SavedThenTypedOn", CaptureStatus::saved, QStringLiteral("ship the beta"),
                           QStringLiteral("ship the beta on Friday"), true},
        CrashAfterSaveCase{"SavedWithSpaceAdded", CaptureStatus::saved, QStringLiteral("ship the beta"),
                           QStringLiteral("ship the beta "), true}),
    [](const testing::TestParamInfo<CrashAfterSaveCase> &info) { return std::string(info.param.name); });
