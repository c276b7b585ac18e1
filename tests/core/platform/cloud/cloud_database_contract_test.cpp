// Behaviour every cloud-database backend shares, run against each backend.
#include "cloud_backend_fixture.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const QString zone = QStringLiteral("Notes");

CloudRecord record(const QString &name, const QByteArray &payload,
                   const QString &type = QStringLiteral("Note")) {
    // The last field stays empty, so a record made here carries no change tag. Under
    // ifServerRecordUnchanged that makes saving it a request to create.
    return CloudRecord{CloudRecordID{zone, name}, type, payload, {}};
}

class CloudDatabaseContractTest : public testing::TestWithParam<CloudBackendKind> {
protected:
    // A page size of three is small enough that a handful of records already needs several pages.
    void SetUp() override { backend = makeCloudBackend(GetParam(), /*pageSize=*/3); }

    std::unique_ptr<CloudBackendFixture> backend;
};

TEST_P(CloudDatabaseContractTest, AccountStatusAndIdentifier) {
    CloudDatabase &db = backend->database();
    EXPECT_EQ(runTask(db.accountStatus()), CloudAccountStatus::available);
    const auto id = runTask(db.accountID());
    ASSERT_TRUE(id.has_value());
    EXPECT_FALSE(id->isEmpty());
    // The identifier must stay the same from call to call while the account does.
    EXPECT_EQ(runTask(db.accountID()), id);

    backend->signOut();
    // Without an account the status is still an ordinary answer, while asking for the identifier
    // is an error.
    EXPECT_EQ(runTask(db.accountStatus()), CloudAccountStatus::noAccount);
    EXPECT_EQ(runTask(db.accountID()), std::unexpected(CloudDatabaseError::notAuthenticated));
}

TEST_P(CloudDatabaseContractTest, ZoneMustBeSavedAndSavingAgainKeepsRecords) {
    CloudDatabase &db = backend->database();
    // Both reads come before saveZone on purpose: an unsaved zone must give zoneNotFound, not an
    // empty list of changes or unknownItem.
    EXPECT_EQ(runTask(db.zoneChanges(zone, std::nullopt)), std::unexpected(CloudDatabaseError::zoneNotFound));
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("a")})),
              std::unexpected(CloudDatabaseError::zoneNotFound));

    ASSERT_TRUE(runTask(db.saveZone(zone)).has_value());
    ASSERT_TRUE(runTask(db.saveRecord(record(QStringLiteral("a"), "1"), CloudSavePolicy::changedKeys)));
    // Saving a zone that exists must succeed and must not clear it; the fetch below would
    // otherwise miss the record.
    ASSERT_TRUE(runTask(db.saveZone(zone)).has_value());
    const auto fetched = runTask(db.fetchRecord({zone, QStringLiteral("a")}));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->payload, "1");
}

TEST_P(CloudDatabaseContractTest, FetchTellsUnknownItemApart) {
    CloudDatabase &db = backend->database();
    ASSERT_TRUE(runTask(db.saveZone(zone)));
    // The zone is saved here, so only the record is missing and the error differs from the one for
    // an unknown zone.
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("missing")})),
              std::unexpected(CloudDatabaseError::unknownItem));
}

TEST_P(CloudDatabaseContractTest, SavePolicies) {
    CloudDatabase &db = backend->database();
    ASSERT_TRUE(runTask(db.saveZone(zone)));

    // Creating with "if unchanged" works once; a second create loses.
    const auto created =
        runTask(db.saveRecord(record(QStringLiteral("r"), "v1"), CloudSavePolicy::ifServerRecordUnchanged));
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(created->changeTag.isEmpty());
    // This record has no tag, so it asks for a new r, and r already exists.
    EXPECT_EQ(runTask(db.saveRecord(record(QStringLiteral("r"), "other"),
                                    CloudSavePolicy::ifServerRecordUnchanged)),
              std::unexpected(CloudDatabaseError::serverRecordChanged));

    // Replacing with the current tag works, a stale tag loses.
    CloudRecord update = *created;
    update.payload = "v2";
    const auto updated = runTask(db.saveRecord(update, CloudSavePolicy::ifServerRecordUnchanged));
    ASSERT_TRUE(updated.has_value());
    EXPECT_NE(updated->changeTag, created->changeTag);
    // update still carries the tag from the first save, because the new tag came back only in
    // updated. The server has moved on, so this save must lose.
    update.payload = "stale";
    EXPECT_EQ(runTask(db.saveRecord(update, CloudSavePolicy::ifServerRecordUnchanged)),
              std::unexpected(CloudDatabaseError::serverRecordChanged));

    // "Changed keys" writes whatever is stored, and creates too.
    ASSERT_TRUE(runTask(db.saveRecord(record(QStringLiteral("r"), "v3"), CloudSavePolicy::changedKeys)));
    ASSERT_TRUE(runTask(db.saveRecord(record(QStringLiteral("new"), "n"), CloudSavePolicy::changedKeys)));
    // v3 came from a record without a tag and still replaced v2, which the other policy would have
    // refused.
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("r")}))->payload, "v3");
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("new")}))->payload, "n");
}

TEST_P(CloudDatabaseContractTest, ChangesComeInPagesAndResumeFromTheToken) {
    CloudDatabase &db = backend->database();
    ASSERT_TRUE(runTask(db.saveZone(zone)));
    // Names that need escaping in a file name, and two that differ only in case.
    const QStringList names{QStringLiteral("a"),
                            QStringLiteral("A"),
                            QStringLiteral(".hidden"),
                            QStringLiteral("x/y%z"),
                            QStringLiteral("caf\u00e9 \u2603"),
                            QStringLiteral("~tilde"),
                            QStringLiteral("thread-1.part")};
    // Each payload is the record's own name, so a reader can check the two against each other
    // without a separate table.
    for (const QString &name : names) {
        ASSERT_TRUE(runTask(db.saveRecord(record(name, name.toUtf8()), CloudSavePolicy::changedKeys)));
    }

    // Follows the tokens from the given start until no more pages are announced, and returns the
    // names seen with the last token. A multiset is used so that a record delivered twice is
    // noticed.
    auto readAll = [&](std::optional<CloudChangeToken> token, int *pages) {
        std::multiset<QString> seen;
        *pages = 0;
        for (;;) {
            const auto page = runTask(db.zoneChanges(zone, token));
            // ASSERT_TRUE cannot be used in a lambda that returns a value, so a failed page is
            // recorded here and the loop is left by hand.
            EXPECT_TRUE(page.has_value());
            if (!page) {
                break;
            }
            ++*pages;
            EXPECT_LE(page->modified.size(), 3);
            for (const CloudRecordChange &change : page->modified) {
                EXPECT_TRUE(change.record.has_value());
                if (change.record) {
                    EXPECT_EQ(change.record->payload, change.id.recordName.toUtf8());
                    EXPECT_EQ(change.record->recordType, QStringLiteral("Note"));
                }
                seen.insert(change.id.recordName);
            }
            // The token is taken before the check for more pages, so the last page's token is
            // returned too and a later read can resume from it.
            token = page->token;
            if (!page->moreComing) {
                break;
            }
        }
        return std::pair{seen, token};
    };
    int pages = 0;
    const auto [all, token] = readAll(std::nullopt, &pages);
    EXPECT_EQ(all, std::multiset<QString>(names.begin(), names.end()));
    // Seven records at three to a page come as 3 + 3 + 1.
    EXPECT_EQ(pages, 3);

    // After the last page, only what was saved later comes back.
    ASSERT_TRUE(
        runTask(db.saveRecord(record(QStringLiteral("later"), "later"), CloudSavePolicy::changedKeys)));
    // Resumes from the final token of the full read, so the seven earlier records are not expected
    // again, apart from the few an inexact backend may repeat.
    const auto [later, unused] = readAll(token, &pages);
    EXPECT_TRUE(later.contains(QStringLiteral("later")));
    // Only a backend with exact changes can be held to this one name; for the other it is enough
    // that the new record is among the results.
    if (backend->exactChanges()) {
        EXPECT_EQ(later, std::multiset<QString>{QStringLiteral("later")});
    }
}

TEST_P(CloudDatabaseContractTest, ZonesAreSeparate) {
    CloudDatabase &db = backend->database();
    ASSERT_TRUE(runTask(db.saveZone(zone)));
    ASSERT_TRUE(runTask(db.saveZone(QStringLiteral("Other"))));
    ASSERT_TRUE(runTask(db.saveRecord(record(QStringLiteral("a"), "1"), CloudSavePolicy::changedKeys)));
    const auto other = runTask(db.zoneChanges(QStringLiteral("Other"), std::nullopt));
    ASSERT_TRUE(other.has_value());
    // The record was saved in the first zone only, so the other must report no change and no
    // further page.
    EXPECT_TRUE(other->modified.isEmpty());
    EXPECT_FALSE(other->moreComing);
    // The zone itself exists, so the answer is unknownItem and not zoneNotFound.
    EXPECT_EQ(runTask(db.fetchRecord({QStringLiteral("Other"), QStringLiteral("a")})),
              std::unexpected(CloudDatabaseError::unknownItem));
}

// Runs each test above once per backend and ends its name with the backend's, as in
// ZonesAreSeparate/Memory. GoogleTest needs these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(Backends, CloudDatabaseContractTest, testing::ValuesIn(allCloudBackends()),
                         [](const auto &info) { return cloudBackendName(info.param); });

} // namespace
