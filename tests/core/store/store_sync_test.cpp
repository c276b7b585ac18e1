/*
 * Checks how a store hands its captures out as shared ideas and takes a batch of them back.
 * Captures are seeded before the store opens, a batch goes through applySharedIdeas, and the
 * outcome is read from the published captures and, in places, from the stored file. The tests pin
 * down which local state survives an incoming idea, which captures refuse a change, and that one
 * refused idea or a failed save leaves the whole batch unapplied.
 */
#include "store_fixture.h"

class SyncExchangeTest : public StoreTest {
protected:
    // The default update time of 500 is later than the times 1 to 4 used for seeded captures.
    // Creation is fixed at time(2), so a test can tell an incoming creation time from the time(1)
    // of seeded captures.
    SharedIdea idea(const QUuid &id, const QString &text, bool archived = false, qint64 updated = 500) const {
        return SharedIdea{id, text, time(2), time(updated), archived};
    }

    IdeaSyncError syncError(const std::expected<void, SharedIdeasApplyError> &result) const {
        // This check doesn't stop the test, so the next line must cope with a success: calling
        // error() on an expected that holds a value is undefined. An error of the other kind,
        // PersistenceError, makes std::get throw.
        EXPECT_FALSE(result.has_value());
        return result ? IdeaSyncError::invalidRevision : std::get<IdeaSyncError>(result.error());
    }
};

TEST_F(SyncExchangeTest, SharedIdeasLeaveDraftsOutAndRoundTripUnchanged) {
    Capture draft = capture("draft", CaptureStatus::draft, 1);
    Capture saved = capture("saved", CaptureStatus::saved, 2);
    Capture archived = capture("archived", CaptureStatus::archived, 3);
    archived.setStatusBeforeArchive(CaptureStatus::queued);
    seed({draft, saved, archived});
    open();
    const QList<SharedIdea> ideas = store->sharedIdeas();
    ASSERT_EQ(ideas.size(), 2);
    // The archived capture was seeded last but comes first, as the one updated later: time(3)
    // against time(2).
    EXPECT_EQ(ideas[0], (SharedIdea{archived.id, "archived", time(1), time(3), true}));
    EXPECT_EQ(ideas[1], (SharedIdea{saved.id, "saved", time(1), time(2), false}));

    const auto before = store->captures();
    // A SharedIdea has only an archived flag, not the status before archiving. Equality afterwards
    // shows that the local queued status behind the archived capture isn't overwritten by its own
    // round trip.
    ASSERT_TRUE(store->applySharedIdeas(ideas).has_value());
    EXPECT_EQ(store->captures(), before);
    ASSERT_TRUE(store->applySharedIdeas({}).has_value());
}

TEST_F(SyncExchangeTest, IncomingIdeasCreateAndUpdateCaptures) {
    Capture queued = capture("sent", CaptureStatus::queued, 1);
    Capture failed = capture("failed", CaptureStatus::failed, 2);
    failed.lastError = QStringLiteral("Codex could not queue the message.");
    Capture archivedSaved = capture("old", CaptureStatus::archived, 3);
    archivedSaved.setStatusBeforeArchive(CaptureStatus::saved);
    Capture archivedBare = capture("bare", CaptureStatus::archived, 4);
    seed({queued, failed, archivedSaved, archivedBare});
    open();

    const QUuid fresh = QUuid::createUuid();
    const QUuid freshArchived = QUuid::createUuid();
    ASSERT_TRUE(store
                    ->applySharedIdeas({
                        idea(fresh, "  leading spaces"),
                        idea(freshArchived, "from phone", true),
                        idea(queued.id, "sent", true, 600),
                        idea(failed.id, "fixed on phone"),
                        idea(archivedSaved.id, "revived", false),
                        idea(archivedBare.id, "bare", false),
                    })
                    .has_value());

    EXPECT_EQ(item(fresh)->text, QStringLiteral("  leading spaces"));
    EXPECT_EQ(item(fresh)->status, CaptureStatus::saved);
    // A new capture takes the creation time of the idea, while an existing one keeps its own
    // time(1), as checked for the queued capture below.
    EXPECT_EQ(item(fresh)->createdAt, time(2));
    EXPECT_EQ(item(fresh)->targetThreadID, std::nullopt);
    EXPECT_EQ(item(freshArchived)->status, CaptureStatus::archived);
    // An idea that arrives archived has no earlier local status, so saved is recorded for
    // undoArchive to return to.
    EXPECT_EQ(item(freshArchived)->statusBeforeArchive, CaptureStatus::saved);
    EXPECT_EQ(item(queued.id)->status, CaptureStatus::archived);
    EXPECT_EQ(item(queued.id)->statusBeforeArchive, CaptureStatus::queued);
    EXPECT_EQ(item(queued.id)->updatedAt, time(600));
    EXPECT_EQ(item(queued.id)->createdAt, time(1));
    EXPECT_EQ(item(failed.id)->text, QStringLiteral("fixed on phone"));
    // New text alone doesn't reset a failed delivery: both the status and its error message stay.
    EXPECT_EQ(item(failed.id)->status, CaptureStatus::failed);
    EXPECT_EQ(item(failed.id)->lastError, failed.lastError);
    // Unarchiving restores the status recorded before archiving; the bare capture below, given
    // none here, falls back to saved.
    EXPECT_EQ(item(archivedSaved.id)->status, CaptureStatus::saved);
    EXPECT_EQ(item(archivedSaved.id)->text, QStringLiteral("revived"));
    EXPECT_EQ(item(archivedBare.id)->status, CaptureStatus::saved);

    // Stored, not only published.
    EXPECT_EQ(fileView()->capture(fresh)->text, QStringLiteral("  leading spaces"));

    store->undoArchive(freshArchived);
    EXPECT_EQ(item(freshArchived)->status, CaptureStatus::saved);
}

TEST_F(SyncExchangeTest, ApplyIsAllOrNothing) {
    Capture saved = capture("saved", CaptureStatus::saved, 1);
    Capture draft = capture("draft", CaptureStatus::draft, 2);
    // Spelled with the single code point U+00E9, which matters for the normal form check at the
    // end.
    Capture unknown = capture(QString::fromUtf8("caf\u00e9"), CaptureStatus::unknown, 3);
    Capture archivedQueued = capture("was sent", CaptureStatus::archived, 4);
    archivedQueued.setStatusBeforeArchive(CaptureStatus::queued);
    seed({saved, draft, unknown, archivedQueued});
    open();
    const auto before = store->captures();

    // The same new id is used in each case, so an insert left over from one case would show up in
    // the next.
    const QUuid inserted = QUuid::createUuid();
    // The draft is refused even though its text is unchanged. For the archived capture the status
    // before archiving counts: it was queued, so its text can't be rewritten.
    const struct {
        const char *name;
        SharedIdea bad;
        IdeaSyncError expected;
    } cases[] = {
        {"blank text", idea(QUuid::createUuid(), " \n "), IdeaSyncError::invalidRevision},
        {"a draft", idea(draft.id, "draft"), IdeaSyncError::protectedLocalNote},
        {"unknown text changed", idea(unknown.id, "rewritten"), IdeaSyncError::protectedLocalNote},
        {"archived-from-queued text changed", idea(archivedQueued.id, "rewritten", true),
         IdeaSyncError::protectedLocalNote},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bad idea comes third, after a valid update and a valid insert, so both must be
        // undone or held back. The valid idea behind it must not get in either.
        const auto result =
            store->applySharedIdeas({idea(saved.id, "changed first"), idea(inserted, "inserted first"), c.bad,
                                     idea(QUuid::createUuid(), "never looked at")});
        EXPECT_EQ(syncError(result), c.expected);
        EXPECT_EQ(store->captures(), before);
        EXPECT_EQ(fileView()->captures().size(), 4);
    }

    // The same text in another normal form is not a change.
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    // U+00E9 and e followed by U+0301 differ as plain QStrings, so a direct comparison would
    // refuse this idea as rewritten. Archiving an unknown capture is allowed as long as its text
    // stays the same.
    EXPECT_TRUE(store->applySharedIdeas({idea(unknown.id, decomposed, true)}).has_value());
    EXPECT_EQ(item(unknown.id)->status, CaptureStatus::archived);
}

TEST_F(SyncExchangeTest, AFailedSaveKeepsNothingAndReportsIt) {
    Capture saved = capture("saved", CaptureStatus::saved, 1);
    seed({saved});
    open();
    // Comes after open() so that only the writes of the batch fail, not the seeding.
    refuseWrites("Capture");
    const auto result = store->applySharedIdeas({idea(saved.id, "edited"), idea(QUuid::createUuid(), "new")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<PersistenceError>(result.error()), PersistenceError::saveFailed);
    EXPECT_EQ(store->captures().size(), 1);
    EXPECT_EQ(item(saved.id)->text, QStringLiteral("saved"));
    // The failure reaches the caller through the result alone; no notification is raised as well.
    EXPECT_EQ(store->notification(), std::nullopt);
}
