/*
 * Runs the idea transport against an in-memory cloud server and checks what it reads, writes and
 * refuses. The fixture's database and the tests share one server object: a test arranges accounts,
 * records or failures on the server directly, runs a transport task to its end with runTask, then
 * compares the result with the server's records and request counts. The counts run on through a
 * test, so later expectations include earlier calls. The cases cover account binding, paged and
 * incremental fetches, bad records, upload order, the size limit and failed saves.
 */
#include "sync/cloud_idea_transport.h"

#include "platform/cloud/memory_cloud_database.h"
#include "platform/uuid.h"
#include "sync_test_values.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using Op = MemoryCloudServer::Operation;

const QString container = QStringLiteral("iCloud.test");
const QString zone = QStringLiteral("QuenbyIdeas");
const QString type = QStringLiteral("QuenbyIdeaRevision");

class CloudIdeaTransportTest : public testing::Test {
protected:
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    CloudIdeaTransport transport{std::make_shared<MemoryCloudDatabase>(server, container)};

    // Puts a record on the server without going through the transport. The record is named by the
    // formatted revision id unless another name is given, which is how the bad-record cases make a
    // name and a payload disagree.
    void store(const IdeaRevision &revision, const QString &name = {}) {
        server->putRecord(container, CloudRecord{{zone, name.isEmpty() ? Uuid::format(revision.id) : name},
                                                 type,
                                                 revision.toJsonBytes(),
                                                 {}});
    }
    // When the server has no records to give for the zone, an empty map stands in and the list is
    // empty. Otherwise the names come in the map's key order, so they can be compared without
    // sorting.
    QStringList storedNames() const {
        QStringList names;
        for (const auto &[name, record] :
             server->records(container, zone).value_or(std::map<QString, CloudRecord>{})) {
            names.append(name);
        }
        return names;
    }
    // EXPECT_FALSE lets the function run on after an unexpected success, so a placeholder failure
    // is returned then: calling error() on a result that holds a value is not allowed.
    static IdeaSyncFailure failureOf(const auto &result) {
        EXPECT_FALSE(result.has_value());
        return result ? IdeaSyncFailure(SyncCancelled{}) : result.error();
    }
};

} // namespace

// The first identifier read stays bound to the transport. When the server switches to another
// account, the check fails with accountChanged and the binding is left as it was, rather than
// moving to the new account.
TEST_F(CloudIdeaTransportTest, AccountCheckBindsTheFirstAccount) {
    EXPECT_EQ(runTask(transport.accountIdentifier()), QStringLiteral("memory-account"));
    server->setAccount(CloudAccountStatus::available, QStringLiteral("someone-else"));
    EXPECT_EQ(failureOf(runTask(transport.accountIdentifier())),
              IdeaSyncFailure(IdeaSyncError::accountChanged));
    EXPECT_EQ(transport.boundAccountID(), QStringLiteral("memory-account"));

    for (const auto status :
         {CloudAccountStatus::noAccount, CloudAccountStatus::restricted,
          CloudAccountStatus::couldNotDetermine, CloudAccountStatus::temporarilyUnavailable}) {
        // Each status has to stop both directions. The upload is given an empty list, which shows
        // that the account is checked even when there is nothing to write.
        server->setAccount(status, {});
        EXPECT_EQ(failureOf(runTask(transport.fetchRevisions())),
                  IdeaSyncFailure(IdeaSyncError::unavailableAccount));
        EXPECT_EQ(failureOf(runTask(transport.upload({}))),
                  IdeaSyncFailure(IdeaSyncError::unavailableAccount));
    }
    // A failure of the account query itself comes back as the database error, not folded into
    // unavailableAccount.
    server->setFailure(Op::accountStatus, CloudDatabaseError::storageFailure);
    EXPECT_EQ(failureOf(runTask(transport.accountIdentifier())),
              IdeaSyncFailure(CloudDatabaseError::storageFailure));
}

TEST_F(CloudIdeaTransportTest, FetchReadsEveryPageAndSkipsOtherTypes) {
    // The five ideas and the record of another type make six records, so at two per page the
    // second fetch takes three pages. The fetch of the still empty zone takes one page of its own,
    // which is the extra one in the counts below.
    server->setPageSize(2);
    EXPECT_EQ(runTask(transport.fetchRevisions()), QList<IdeaRevision>{});

    QList<IdeaRevision> stored;
    for (int i = 1; i <= 5; ++i) {
        stored.append(revision(uuid(i), sharedIdea(uuid(i, 1), QStringLiteral("idea %1").arg(i))));
        store(stored.last());
    }
    server->putRecord(container,
                      CloudRecord{{zone, QStringLiteral("other")}, QStringLiteral("Other"), "x", {}});
    const auto fetched = runTask(transport.fetchRevisions());
    ASSERT_TRUE(fetched.has_value());
    auto sorted = *fetched;
    // The fetch promises no order, so the result is sorted by id. The ideas were stored in rising
    // id order, which makes the two lists comparable.
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return idLess(a.id, b.id); });
    EXPECT_EQ(sorted, stored);
    // One account check before the zone, and one before each of the three pages.
    EXPECT_EQ(server->requestCount(Op::zoneChanges), 3 + 1);
    // Four checks for the fetch of three pages, and two for the empty fetch before it: one for the
    // zone and one for its single page.
    EXPECT_EQ(server->requestCount(Op::accountStatus), 4 + 2);
}

TEST_F(CloudIdeaTransportTest, LaterFetchesReadOnlyChangesUntilTheNextWholeRead) {
    const IdeaRevision first = revision(uuid(1), sharedIdea(uuid(1, 1), "first"));
    const IdeaRevision second = revision(uuid(2), sharedIdea(uuid(2, 1), "second"));
    store(first);
    ASSERT_EQ(runTask(transport.fetchRevisions()), QList<IdeaRevision>{first});
    store(second);
    const auto both = runTask(transport.fetchRevisions());
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->size(), 2);
    EXPECT_TRUE(both->contains(first) && both->contains(second));

    // A record the account lost shows up missing once the zone is read whole.
    server->loseRecord(container, {zone, Uuid::format(first.id)});
    // The loss is not reported as a change, so a transport that reads changes still answers with
    // the copy it fetched earlier. The count stays at two although the zone now holds one record.
    EXPECT_EQ(runTask(transport.fetchRevisions())->size(), 2);
    CloudIdeaTransport wholeEachTime(std::make_shared<MemoryCloudDatabase>(server, container),
                                     std::chrono::milliseconds(0));
    EXPECT_EQ(runTask(wholeEachTime.fetchRevisions()), QList<IdeaRevision>{second});
}

// One bad record fails the fetch as a whole: the good revision stored beside it is not returned as
// a partial result.
TEST_F(CloudIdeaTransportTest, FetchFailsWholeOnABadRecord) {
    const IdeaRevision good = revision(uuid(1), sharedIdea(uuid(1, 1), "good"));
    store(good);
    // The id has the hex digits ab in it, so that its lower-case name differs from the formatted
    // one.
    const IdeaRevision lower = revision(uuid(0xab), sharedIdea(uuid(2, 1), "lower"));
    struct Case {
        const char *name;
        std::function<void()> arrange;
        IdeaSyncFailure failure;
    };
    const Case cases[] = {
        {"name in lower case", [&] { store(lower, Uuid::format(lower.id).toLower()); },
         IdeaSyncError::invalidRevision},
        {"name of another revision", [&] { store(lower, Uuid::format(uuid(3))); },
         IdeaSyncError::invalidRevision},
        {"no payload",
         [&] {
             server->putRecord(container, CloudRecord{{zone, Uuid::format(uuid(4))}, type, {}, {}});
         },
         IdeaSyncError::invalidRevision},
        {"payload that is no revision",
         [&] {
             server->putRecord(container, CloudRecord{{zone, Uuid::format(uuid(4))}, type, "{\"id\":1}", {}});
         },
         SyncFileError::malformed},
        {"a record the database cannot read",
         [&] {
             server->setRecordFailure(container, {zone, Uuid::format(uuid(5))},
                                      CloudDatabaseError::unreadableRecord);
         },
         CloudDatabaseError::unreadableRecord},
    };
    for (const Case &c : cases) {
        // The server is replaced before anything is stored. store() and the arrange lambdas use
        // the fixture's current server when they run, so they write to the new one, while the
        // fixture's own transport still points to the old; hence the fresh transport.
        server = std::make_shared<MemoryCloudServer>();
        CloudIdeaTransport fresh{std::make_shared<MemoryCloudDatabase>(server, container)};
        store(good);
        c.arrange();
        const auto fetched = runTask(fresh.fetchRevisions());
        ASSERT_FALSE(fetched.has_value()) << c.name;
        EXPECT_EQ(fetched.error(), c.failure) << c.name;
    }
}

TEST_F(CloudIdeaTransportTest, UploadWritesParentsFirstAndEachRevisionOnce) {
    // The parent has the higher id and is passed second, so neither sorting by id nor keeping the
    // given order would write it first. The child's other parent, uuid(77), is neither in the
    // batch nor on the server, and that does not hold up the upload.
    const IdeaRevision root = revision(uuid(9), sharedIdea(uuid(1, 1), "root"));
    const IdeaRevision child = revision(uuid(2), sharedIdea(uuid(1, 1), "child"), {uuid(9), uuid(77)});
    IdeaRevision duplicate = child;
    // Same id, other text: the first occurrence is the one written, so three entries lead to two
    // saves.
    duplicate.idea.text = QStringLiteral("second occurrence");
    ASSERT_TRUE(runTask(transport.upload({child, root, duplicate})).has_value());
    EXPECT_EQ(server->requestCount(Op::saveRecord), 2);
    MemoryCloudDatabase reader(server, container);
    const auto written = runTask(reader.zoneChanges(zone, std::nullopt));
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->modified.size(), 2);
    // The zone's changes come in the order they were made, so the first entry shows which record
    // was saved first.
    EXPECT_EQ(written->modified[0].id.recordName, Uuid::format(root.id));
    const auto records = *server->records(container, zone);
    EXPECT_EQ(IdeaRevision::fromJsonBytes(records.at(Uuid::format(child.id)).payload), child);
    // Each record was created with "if unchanged"; stored ones are not rewritten.
    ASSERT_TRUE(runTask(transport.upload({root, child})).has_value());
    EXPECT_EQ(server->requestCount(Op::saveRecord), 2);
}

TEST_F(CloudIdeaTransportTest, UploadRefusesCyclesAndChangedRevisions) {
    const IdeaRevision a = revision(uuid(1), sharedIdea(uuid(1, 1), "a"), {uuid(2)});
    const IdeaRevision b = revision(uuid(2), sharedIdea(uuid(1, 1), "b"), {uuid(1)});
    // The two revisions name each other as parent, so no order puts parents first. The upload is
    // refused before a single record is saved.
    EXPECT_EQ(failureOf(runTask(transport.upload({a, b}))), IdeaSyncFailure(IdeaSyncError::invalidRevision));
    EXPECT_EQ(server->requestCount(Op::saveRecord), 0);

    const IdeaRevision stored = revision(uuid(3), sharedIdea(uuid(1, 1), "stored"));
    store(stored);
    // Each change touches one part of the revision and leaves its id alone: the idea, the parents
    // or the device. A stored revision with the same id but other content is a contradiction, not
    // an update, and the unrelated revision in the same batch stays unwritten too.
    for (const auto &change : std::initializer_list<std::function<void(IdeaRevision &)>>{
             [](IdeaRevision &r) { r.idea.archived = true; },
             [](IdeaRevision &r) { r.parents = {uuid(8)}; },
             [](IdeaRevision &r) { r.deviceID = uuid(5, 5); },
         }) {
        IdeaRevision changed = stored;
        change(changed);
        const IdeaRevision later = revision(uuid(4), sharedIdea(uuid(2, 1), "later"));
        EXPECT_EQ(failureOf(runTask(transport.upload({changed, later}))),
                  IdeaSyncFailure(IdeaSyncError::inconsistentRevision));
        EXPECT_FALSE(storedNames().contains(Uuid::format(later.id)));
    }
}

TEST_F(CloudIdeaTransportTest, PayloadSizeLimit) {
    const IdeaRevision empty = revision(uuid(1), sharedIdea(uuid(1, 1), "x"));
    // The JSON bytes around a text of one character. Since 'x' takes one byte, a text of 799,999
    // minus the overhead gives a payload of exactly 799,999 bytes, the largest accepted here; one
    // character more is refused. The asserts on the sizes catch a change in the format before the
    // limit itself is tested.
    const qsizetype overhead = empty.toJsonBytes().size() - 1;
    IdeaRevision largest = empty;
    largest.idea.text = QString(799'999 - overhead, u'x');
    ASSERT_EQ(largest.toJsonBytes().size(), 799'999);
    IdeaRevision tooLarge = revision(uuid(2), sharedIdea(uuid(2, 1), "x"));
    tooLarge.idea.text = QString(800'000 - overhead, u'x');
    ASSERT_EQ(tooLarge.toJsonBytes().size(), 800'000);

    ASSERT_TRUE(runTask(transport.upload({largest})).has_value());
    EXPECT_EQ(failureOf(runTask(transport.upload({tooLarge}))),
              IdeaSyncFailure(IdeaSyncError::oversizedNote));
    EXPECT_EQ(storedNames(), QStringList{Uuid::format(largest.id)});
}

TEST_F(CloudIdeaTransportTest, ALostCreateIsAnErrorNotAWrite) {
    const IdeaRevision revisionToSave = revision(uuid(1), sharedIdea(uuid(1, 1), "x"));
    // The save reports that somebody else wrote the record first. The transport passes this on
    // instead of treating the revision as stored.
    server->setFailure(Op::saveRecord, CloudDatabaseError::serverRecordChanged);
    EXPECT_EQ(failureOf(runTask(transport.upload({revisionToSave}))),
              IdeaSyncFailure(CloudDatabaseError::serverRecordChanged));
    // With the save failure cleared, the second upload can fail only at the lookup. The save count
    // stays at one, the failed save above, which shows that the lookup comes before the save and
    // that its failure stops the upload.
    server->setFailure(Op::saveRecord, std::nullopt);
    server->setFailure(Op::fetchRecord, CloudDatabaseError::storageFailure);
    EXPECT_EQ(failureOf(runTask(transport.upload({revisionToSave}))),
              IdeaSyncFailure(CloudDatabaseError::storageFailure));
    EXPECT_EQ(server->requestCount(Op::saveRecord), 1);
}
