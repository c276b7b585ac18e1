/*
 * Seeds records into a SQLite file, opens a store over it and checks what edits, rerouting,
 * archiving, filtering and search do to the published items. The usual path is seed(), then
 * open(), then a call on the store, with the result read back through item() and
 * notificationText(). Notifications stay set between calls, so tests clear them before expecting
 * silence. Failed saves are provoked by a trigger placed in the file through a separate
 * connection, which lets the open store run into a real SQL error.
 */
#include "store_fixture.h"

namespace {

const QString taskA = QStringLiteral("task-a");
const QString taskB = QStringLiteral("task-b");
// A thread that the routing test stores as a context but leaves out of the refreshed listing.
const QString gone = QStringLiteral("task-gone");

} // namespace

class EditingTest : public StoreTest {
protected:
    // capture() leaves the former status empty, so it is set afterwards; nullopt stands for an
    // archived record that does not know where it came from.
    Capture archivedFrom(const QString &text, std::optional<CaptureStatus> before) const {
        Capture archived = capture(text, CaptureStatus::archived, 3);
        archived.setStatusBeforeArchive(before);
        return archived;
    }
};

TEST_F(EditingTest, TextOfDeliveredOrUnconfirmedIdeasCannotChange) {
    const struct {
        const char *name;
        Capture capture;
        bool editable;
        // An edit may change the status too: a failed idea goes back to saved, while an archived
        // one stays archived.
        CaptureStatus statusAfter;
    } cases[] = {
        {"saved", capture("t", CaptureStatus::saved), true, CaptureStatus::saved},
        {"failed becomes saved", capture("t", CaptureStatus::failed), true, CaptureStatus::saved},
        {"draft", capture("t", CaptureStatus::draft), true, CaptureStatus::draft},
        {"queued", capture("t", CaptureStatus::queued), false, CaptureStatus::queued},
        {"unknown", capture("t", CaptureStatus::unknown), false, CaptureStatus::unknown},
        {"archived from queued", archivedFrom("t", CaptureStatus::queued), false, CaptureStatus::archived},
        {"archived from nothing", archivedFrom("t", std::nullopt), false, CaptureStatus::archived},
        {"archived from saved", archivedFrom("t", CaptureStatus::saved), true, CaptureStatus::archived},
    };
    QList<Capture> seeded;
    // Every row gets an error, whatever its status, so that the failed case has something for the
    // edit to clear.
    for (const auto &c : cases) {
        Capture withError = c.capture;
        withError.lastError = QStringLiteral("Codex could not queue the message.");
        seeded << withError;
    }
    seed(seeded);
    open();
    for (qsizetype i = 0; i < seeded.size(); ++i) {
        // cases and seeded are built in the same order, so one index serves both.
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        // A refusal from the previous case would otherwise still be showing and break the check
        // for no notification.
        store->setNotification(std::nullopt);
        // The surrounding blanks and the newline must survive: blanks matter only when deciding
        // whether a text is empty, not when storing it.
        EXPECT_EQ(store->updateText(seeded[i].id, "  new text \n"), c.editable);
        const auto after = item(seeded[i].id);
        EXPECT_EQ(after->text, c.editable ? QStringLiteral("  new text \n") : QStringLiteral("t"));
        EXPECT_EQ(after->status, c.statusAfter);
        if (c.editable) {
            EXPECT_EQ(store->notification(), std::nullopt);
        } else {
            EXPECT_EQ(notificationText(), QStringLiteral("已投递或待确认的原文不能修改。"));
        }
        // The error is checked for the failed case only; the other editable rows were given one as
        // well, but nothing is expected of it here.
        if (c.editable && c.capture.status() == CaptureStatus::failed) {
            EXPECT_EQ(after->lastError, std::nullopt);
        }
    }
    // The first case is editable, so only the blank text can be the reason for this refusal. The
    // text stored by the loop has to remain.
    EXPECT_FALSE(store->updateText(seeded[0].id, " \n "));
    EXPECT_EQ(notificationText(), QStringLiteral("内容不能为空，原文已保留。"));
    EXPECT_EQ(item(seeded[0].id)->text, QStringLiteral("  new text \n"));
}

TEST_F(EditingTest, AnEditThatCannotBeSavedLeavesTheRecordAsItWas) {
    Capture saved = capture("before", CaptureStatus::saved);
    seed({saved});
    open();
    // Only UPDATE is blocked. The trigger aborts the statement, so the store must put its item in
    // memory back to what the file holds.
    refuseWrites("Capture", "UPDATE");
    EXPECT_FALSE(store->updateText(saved.id, "after"));
    EXPECT_EQ(notificationText(), QStringLiteral("修改未能保存。"));
    EXPECT_EQ(item(saved.id)->text, QStringLiteral("before"));
    allowWrites("Capture", "UPDATE");
    // The same edit passes once the trigger is gone, which shows that the failed save left the
    // store usable. The next line reads the file through its own connection, not the store's
    // memory.
    EXPECT_TRUE(store->updateText(saved.id, "after"));
    EXPECT_EQ(fileView()->capture(saved.id)->text, QStringLiteral("after"));
}

TEST_F(EditingTest, RoutesChangeOnlyToAvailableTasks) {
    Capture failed = capture("f", CaptureStatus::failed, 5, gone);
    failed.lastError = QStringLiteral("Codex could not queue the message.");
    Capture queued = capture("q", CaptureStatus::queued, 6, taskA);
    // The context is stored as available; the refresh below omits it from the listing, and that is
    // what makes it unavailable.
    seed({failed, queued}, {WorkContext{.threadID = gone,
                                        .title = "Gone",
                                        .projectDirectory = std::nullopt,
                                        .projectID = std::nullopt,
                                        .isPinned = false,
                                        .isAvailable = true,
                                        .recency = time(1),
                                        .lastSelectedAt = std::nullopt}});
    open();
    refreshWith(QList<WorkContextItem>{task(taskA), task(taskB)});

    // taskB is listed, so the queued status alone causes the refusal.
    EXPECT_FALSE(store->updateRoute(queued.id, taskB, taskB));
    EXPECT_EQ(notificationText(), QStringLiteral("当前状态下不能修改任务关联。"));

    // The current, now unavailable target is not re-checked; a new source is.
    EXPECT_TRUE(store->updateRoute(failed.id, taskA, gone));
    EXPECT_EQ(item(failed.id)->sourceTitle, QStringLiteral("Task task-a"));
    EXPECT_EQ(item(failed.id)->status, CaptureStatus::failed);
    EXPECT_EQ(notificationText(), QStringLiteral("任务关联已更新。"));

    // This id differs from the current target, so it is checked against the listing and refused.
    EXPECT_FALSE(store->updateRoute(failed.id, taskA, QStringLiteral("never-listed")));
    EXPECT_EQ(notificationText(), QStringLiteral("请选择仍可用的 Codex 任务。"));

    // A new, available target gives the idea a fresh chance: failed turns into saved and the old
    // error goes.
    EXPECT_TRUE(store->updateRoute(failed.id, taskA, taskB));
    EXPECT_EQ(item(failed.id)->status, CaptureStatus::saved);
    EXPECT_EQ(item(failed.id)->lastError, std::nullopt);
    EXPECT_EQ(item(failed.id)->targetTitle, QStringLiteral("Task task-b"));

    // Taken before both calls below. The test clock advances one second per read, so a write that
    // stamps the record gives a strictly later time.
    const QDateTime before = item(failed.id)->updatedAt;
    EXPECT_TRUE(store->updateRoute(failed.id, taskA, std::nullopt));
    EXPECT_EQ(item(failed.id)->targetThreadID, std::nullopt);
    EXPECT_EQ(item(failed.id)->targetTitle, std::nullopt);
    // Setting the route it already has still counts as success.
    EXPECT_TRUE(store->updateRoute(failed.id, taskA, std::nullopt));
    EXPECT_GT(item(failed.id)->updatedAt, before);
}

TEST_F(EditingTest, ArchiveAndUndoRestoreTheFormerStatus) {
    QList<Capture> seeded;
    // The raw status value doubles as the text, which tells the rows apart.
    for (const auto status : {CaptureStatus::draft, CaptureStatus::saved, CaptureStatus::queued,
                              CaptureStatus::failed, CaptureStatus::unknown}) {
        seeded << capture(rawValue(status), status);
    }
    Capture orphan = archivedFrom("orphan", std::nullopt);
    // The orphan has to be last: the loop stops one short of the end and leaves it for the
    // separate check below.
    seeded << orphan;
    seed(seeded);
    open();
    for (qsizetype i = 0; i + 1 < seeded.size(); ++i) {
        const CaptureStatus original = seeded[i].status();
        store->archive(seeded[i].id);
        EXPECT_EQ(item(seeded[i].id)->status, CaptureStatus::archived);
        EXPECT_EQ(item(seeded[i].id)->statusBeforeArchive, original);
        EXPECT_EQ(notificationText(), QStringLiteral("已归档，可立即撤销。"));
        // Cleared so that silence from the second archive call can be told from the message of the
        // first.
        store->setNotification(std::nullopt);
        // A second archive must not record archived as the former status, or the undo below could
        // not bring back the original.
        store->archive(seeded[i].id); // already archived: nothing
        EXPECT_EQ(store->notification(), std::nullopt);
        store->undoArchive(seeded[i].id);
        EXPECT_EQ(item(seeded[i].id)->status, original);
        EXPECT_EQ(item(seeded[i].id)->statusBeforeArchive, std::nullopt);
        EXPECT_EQ(notificationText(), QStringLiteral("已撤销归档。"));
    }
    // With no former status to return to, undo falls back to unknown, a status whose text cannot
    // be edited.
    store->undoArchive(orphan.id);
    EXPECT_EQ(item(orphan.id)->status, CaptureStatus::unknown);

    refuseWrites("Capture", "UPDATE");
    // Index 1 is the saved idea. Its undo has already run, so a failed archive must leave it
    // saved.
    store->archive(seeded[1].id);
    EXPECT_EQ(notificationText(), QStringLiteral("归档失败。"));
    EXPECT_EQ(item(seeded[1].id)->status, CaptureStatus::saved);
}

TEST_F(EditingTest, FilteredCapturesAndPendingCount) {
    Capture draft = capture("draft idea", CaptureStatus::draft, 1);
    Capture saved = capture("Rename the Loader", CaptureStatus::saved, 2);
    Capture titled = capture("other", CaptureStatus::failed, 3);
    // The text "other" does not contain the search word, so this row can be found only through its
    // target title.
    titled.targetTitle = QStringLiteral("Loader work");
    Capture queued = capture("queued", CaptureStatus::queued, 4);
    Capture archived = archivedFrom("archived loader", CaptureStatus::saved);
    seed({draft, saved, titled, queued, archived});
    open();
    // Keeps the order of the items, so the comparisons below check sorting as well as membership.
    const auto ids = [](const QList<CaptureItem> &items) {
        QList<QUuid> result;
        for (const auto &entry : items) {
            result << entry.id;
        }
        return result;
    };
    // With no filter set, the draft and the archived idea are left out; the rest come newest first
    // by update times 4, 3, 2.
    EXPECT_EQ(ids(store->filteredCaptures()), (QList<QUuid>{queued.id, titled.id, saved.id}));
    // The blanks around the word are ignored and so is case. "archived loader" contains the word
    // too but stays hidden until its status is asked for.
    store->setSearchText("  LOADER ");
    EXPECT_EQ(ids(store->filteredCaptures()), (QList<QUuid>{titled.id, saved.id}));
    store->setStatusFilter(CaptureStatus::archived);
    EXPECT_EQ(ids(store->filteredCaptures()), QList<QUuid>{archived.id});
    // The search text is still in force, and "draft idea" does not contain it.
    store->setStatusFilter(CaptureStatus::draft);
    EXPECT_TRUE(store->filteredCaptures().isEmpty());

    // The adopted draft is the composer: saved + failed, plus one for the non-blank composer.
    ASSERT_EQ(store->draftText(), QStringLiteral("draft idea"));
    EXPECT_EQ(store->pendingCount(), 3);
    // A blank composer does not count, which leaves the saved and the failed idea.
    store->setDraftText(" \n");
    EXPECT_EQ(store->pendingCount(), 2);
    store->setDraftText("new");
    // Saving moves the text from the composer to a saved record: three ideas now count and the
    // emptied composer adds none.
    store->saveCurrent();
    EXPECT_EQ(store->pendingCount(), 3);
}

TEST_F(EditingTest, SearchFindsComposedAndDecomposedAccentsAlike) {
    Capture composed = capture(QString::fromUtf8("Fix the caf\u00e9 menu"), CaptureStatus::saved, 1);
    // Mixes both forms in one word: the first accent is a single code point, the last a plain E
    // followed by a combining acute.
    Capture decomposed = capture(QString::fromUtf8("R\u00c9SUME\u0301 upload"), CaptureStatus::saved, 2);
    Capture titled = capture(QStringLiteral("other"), CaptureStatus::saved, 3);
    // Only the source title can match, so titles must be normalised in the same way as texts.
    titled.sourceTitle = QString::fromUtf8("Nai\u0308ve parser");
    seed({composed, decomposed, titled});
    open();
    struct Case {
        const char *query;
        QList<QUuid> expected;
    };
    // Accents still count: "resume" finds nothing. A lone accented e finds both ideas, the one
    // updated at 2 before the one updated at 1.
    const Case cases[] = {
        {"CAFE\u0301", {composed.id}},         {"caf\u00e9", {composed.id}},
        {"r\u00e9sum\u00e9", {decomposed.id}}, {"resume", {}},
        {"NA\u00cfVE", {titled.id}},           {"\u00e9", {decomposed.id, composed.id}},
    };
    for (const Case &c : cases) {
        store->setSearchText(QString::fromUtf8(c.query));
        QList<QUuid> found;
        for (const CaptureItem &item : store->filteredCaptures()) {
            found.append(item.id);
        }
        EXPECT_EQ(found, c.expected) << c.query;
    }
}
