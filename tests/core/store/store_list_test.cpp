/*
 * Compares the list a running store publishes, and its search results, with what the SQLite file
 * and the latest writes call for. The first test performs one write after another and, after each,
 * rebuilds the expected list from the file through a separate connection. The other two search
 * before and after texts change, so that a result kept from an earlier search would show up. Items
 * are looked up by their current text, which means a test must use the new wording once an edit
 * has gone through.
 */
#include "store_fixture.h"

#include <QFile>

#include <algorithm>
#include <functional>

// The published list is kept up to date write by write; it must always be what a fresh
// start builds from the file: newest first, captures updated at the same moment in file order.
class CaptureListTest : public StoreTest {
protected:
    // An independent rebuild of the list: it reads the file, sorts the rows itself and converts
    // them, without going through the store under test.
    QList<CaptureItem> listFromFile() const {
        auto context = fileView();
        // The pointers refer to rows owned by context, which therefore has to live until the items
        // have been made.
        QList<const Capture *> rows(context->captures().cbegin(), context->captures().cend());
        // The stable sort is what keeps captures with equal update times in file order; a plain
        // std::sort could swap them.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Capture *a, const Capture *b) { return a->updatedAt > b->updatedAt; });
        QList<CaptureItem> items;
        for (const Capture *row : rows) {
            items.append(row->item());
        }
        return items;
    }

    static QStringList texts(const QList<CaptureItem> &items) {
        QStringList result;
        for (const CaptureItem &item : items) {
            result.append(item.text);
        }
        return result;
    }
};

TEST_F(CaptureListTest, EveryWriteLeavesTheListAFreshStartWouldBuild) {
    // Ties on purpose: several captures share an update time, before and after the writes.
    seed({capture(QStringLiteral("one"), CaptureStatus::saved, 5),
          capture(QStringLiteral("two"), CaptureStatus::saved, 5),
          capture(QStringLiteral("three"), CaptureStatus::failed, 7),
          capture(QStringLiteral("four"), CaptureStatus::archived, 5),
          capture(QStringLiteral("five"), CaptureStatus::queued, 9)});
    open();
    int changes = 0;
    // Counts announcements, so that the end of the test can show that a write without effect on
    // the list makes none.
    QObject::connect(store.get(), &LarkspurStore::capturesChanged, [&] { ++changes; });
    // Searches the published list at the moment of the call and returns the first match, so the
    // texts in this test have to be distinct.
    const auto idOf = [&](const QString &text) {
        for (const CaptureItem &item : store->captures()) {
            if (item.text == text) {
                return item.id;
            }
        }
        // ADD_FAILURE is used because a fatal assertion cannot appear in a function that returns a
        // value. The null id then lets the caller carry on.
        ADD_FAILURE() << text.toStdString();
        return QUuid();
    };
    const auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        // Compares the texts first because a mismatch there is easy to read; the next line
        // compares the whole items.
        EXPECT_EQ(texts(store->captures()), texts(listFromFile()));
        EXPECT_EQ(store->captures(), listFromFile());
    };
    check("opened");

    store->setDraftText(QStringLiteral("typed"));
    // Writes the draft at once instead of waiting for the 40 ms debounce, so the file is up to
    // date when check() reads it.
    store->flushDraft();
    check("draft written");
    store->setDraftText(QStringLiteral("typed more"));
    // The second write updates the draft that exists already, a different path from the first one,
    // which creates it.
    store->flushDraft();
    check("draft written again");
    ASSERT_TRUE(store->saveCurrent().has_value());
    check("composer saved");

    // The edit gives "two" a new update time and takes it out of its tie with "one" and "four", so
    // the list has to be reordered.
    ASSERT_TRUE(store->updateText(idOf(QStringLiteral("two")), QStringLiteral("two, edited")));
    check("text edited");
    store->archive(idOf(QStringLiteral("one")));
    check("archived");
    store->undoArchive(idOf(QStringLiteral("one")));
    check("archive undone");

    // Sync: a new idea and an update that land on the same moment as older captures.
    const QList<SharedIdea> ideas{
        SharedIdea{QUuid::createUuid(), QStringLiteral("from sync"), time(1), time(5), false},
        SharedIdea{idOf(QStringLiteral("three")), QStringLiteral("three, synced"), time(1), time(5), false},
    };
    // The idea "from sync" is dated time(5), the same as "four", so its place depends on the file
    // order of the two.
    ASSERT_TRUE(store->applySharedIdeas(ideas).has_value());
    check("ideas applied");

    // A write that fails is rolled back and the list is still the file's.
    refuseWrites(QStringLiteral("Capture"), QStringLiteral("UPDATE"));
    // Two refused edits, one to a row the test has already archived and restored and one to a row
    // that came from sync.
    EXPECT_FALSE(store->updateText(idOf(QStringLiteral("one")), QStringLiteral("not kept")));
    EXPECT_FALSE(store->updateText(idOf(QStringLiteral("from sync")), QStringLiteral("not kept")));
    allowWrites(QStringLiteral("Capture"), QStringLiteral("UPDATE"));
    check("failed edit rolled back");

    // A write that changes nothing in the list does not announce a change.
    const int before = changes;
    // No such task is listed and the composer was emptied by the save above, so neither call has
    // anything to change in the list.
    store->setPinned(true, QStringLiteral("no such task"));
    store->flushDraft();
    EXPECT_EQ(changes, before);
}

TEST_F(CaptureListTest, SearchFindsTextsWrittenAfterTheFirstSearch) {
    seed({capture(QStringLiteral("Alpha idea"), CaptureStatus::saved, 5)});
    open();
    // This first search gives the store a chance to keep prepared texts, which the writes below
    // then make stale.
    store->setSearchText(QStringLiteral("ALPHA"));
    EXPECT_EQ(texts(store->filteredCaptures()), QStringList{QStringLiteral("Alpha idea")});

    store->setDraftText(QStringLiteral("Beta Élan"));
    ASSERT_TRUE(store->saveCurrent().has_value());
    // The search for "ALPHA" is still set and "Beta Élan" does not match it, so the first result
    // is "Alpha idea" although it is older.
    ASSERT_TRUE(store->updateText(store->filteredCaptures().first().id, QStringLiteral("Gamma")));
    // The lower-case accented letter has to match the capital in the stored text.
    store->setSearchText(QStringLiteral("élan"));
    EXPECT_EQ(texts(store->filteredCaptures()), QStringList{QStringLiteral("Beta Élan")});
    store->setSearchText(QStringLiteral("alpha"));
    EXPECT_TRUE(store->filteredCaptures().isEmpty()); // its text changed to "Gamma"
    store->setSearchText(QStringLiteral("gamma"));
    EXPECT_EQ(texts(store->filteredCaptures()), QStringList{QStringLiteral("Gamma")});
}

// The inbox folds the texts before the first search; every later change must reach the search
// as if it were folded afresh, including a change that leaves the found rows where they were.
TEST_F(CaptureListTest, APreparedSearchFollowsEveryChangeOfTheTexts) {
    const auto idOf = [this](const QString &text) {
        for (const CaptureItem &item : store->captures()) {
            if (item.text == text) {
                return item.id;
            }
        }
        ADD_FAILURE() << text.toStdString();
        return QUuid();
    };
    struct Case {
        const char *name;
        // Runs after the store is open, so idOf sees the ids of the current case. It returns void,
        // as ASSERT_TRUE requires; a failed assertion leaves only the lambda, not the test.
        std::function<void()> change;
        QString query;
        QStringList expected;
    };
    const Case cases[] = {
        {"a saved composer text",
         [this] {
             store->setDraftText(QStringLiteral("Beta Élan"));
             ASSERT_TRUE(store->saveCurrent().has_value());
         },
         QStringLiteral("ÉLAN"),
         {QStringLiteral("Beta Élan")}},
        {"an edit that keeps the found rows in place",
         [this, &idOf] {
             // The edited row gets a new update time, so "Alpha 2", seeded at 3, now comes before
             // "Alpha one", seeded at 5.
             ASSERT_TRUE(store->updateText(idOf(QStringLiteral("Alpha two")), QStringLiteral("Alpha 2")));
         },
         QStringLiteral("alpha"),
         {QStringLiteral("Alpha 2"), QStringLiteral("Alpha one")}},
        {"an edit away from the query",
         [this, &idOf] {
             // The row that no longer matches must drop out, which leaves "Alpha two" alone.
             ASSERT_TRUE(store->updateText(idOf(QStringLiteral("Alpha one")), QStringLiteral("Gamma")));
         },
         QStringLiteral("alpha"),
         {QStringLiteral("Alpha two")}},
        {"an idea from sync",
         [this] {
             const QList<SharedIdea> ideas{
                 SharedIdea{QUuid::createUuid(), QStringLiteral("Delta from sync"), time(9), time(9), false}};
             ASSERT_TRUE(store->applySharedIdeas(ideas).has_value());
         },
         QStringLiteral("DELTA"),
         {QStringLiteral("Delta from sync")}},
        {"a failed edit rolled back",
         [this, &idOf] {
             // Blocks and unblocks within the step: the query afterwards must find the old text,
             // not the refused one.
             refuseWrites(QStringLiteral("Capture"), QStringLiteral("UPDATE"));
             EXPECT_FALSE(store->updateText(idOf(QStringLiteral("Alpha one")), QStringLiteral("not kept")));
             allowWrites(QStringLiteral("Capture"), QStringLiteral("UPDATE"));
         },
         QStringLiteral("alpha"),
         {QStringLiteral("Alpha one"), QStringLiteral("Alpha two")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seed({capture(QStringLiteral("Alpha one"), CaptureStatus::saved, 5),
              capture(QStringLiteral("Alpha two"), CaptureStatus::saved, 3),
              capture(QStringLiteral("Zeta"), CaptureStatus::saved, 1)});
        open();
        // Has to come before the change; otherwise the case would only test a search prepared from
        // texts that are already new.
        store->prepareSearch();
        // A search before the change, as while the user types.
        store->setSearchText(QStringLiteral("alpha"));
        ASSERT_EQ(texts(store->filteredCaptures()),
                  (QStringList{QStringLiteral("Alpha one"), QStringLiteral("Alpha two")}));
        c.change();
        store->setSearchText(c.query);
        EXPECT_EQ(texts(store->filteredCaptures()), c.expected);
        // The store goes first, so that its connection is closed before the file is removed. The
        // next case then seeds an empty database instead of adding to these rows.
        store.reset();
        QFile::remove(storePath());
        // A rollback journal left behind could be replayed by SQLite into the next database of the
        // same name. Removing a file that is not there does nothing.
        QFile::remove(storePath() + QStringLiteral("-journal"));
    }
}
