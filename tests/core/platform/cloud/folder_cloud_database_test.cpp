/*
 * Exercises a record database that keeps its records as plain files in a folder, from setting up
 * the account to paging through a zone's changes, on real files in temporary folders. The fixture
 * sets up the account, saves one zone and leaves tests two ways in: the database's own calls, and
 * raw files put straight into the zone folder as a sync tool would put them there. Several
 * database objects over one folder stand in for several machines, since what they have in common
 * is the files. Account and file name rules are also tested on their own, without the fixture.
 */
#include "platform/cloud/cloud_file_name.h"
#include "platform/cloud/cloud_record_file.h"
#include "platform/cloud/folder_cloud_account.h"
#include "platform/cloud/folder_cloud_database.h"

#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <set>

namespace {

const QString container = QStringLiteral("iCloud.app.test");
const QString zone = QStringLiteral("Notes");

class FolderCloudDatabaseTest : public testing::Test {
protected:
    // The account comes first, then the zone inside it. A failed assertion here makes gtest skip
    // the test body, so tests can take both for granted. `db` was built before this ran, which
    // works because the account is looked up at each call and not in the constructor.
    void SetUp() override {
        ASSERT_TRUE(FolderCloudAccount::setUp(root()).has_value());
        ASSERT_TRUE(runTask(db.saveZone(zone)).has_value());
    }

    QString root() const { return dir.path(); }
    // The container goes through CloudFileName::escape, while the zone is joined as it stands,
    // which suits a constant made of plain letters.
    QString zoneFolder() const { return root() + u'/' + CloudFileName::escape(container) + u'/' + zone; }
    // Goes round the database and writes in place. Opening for writing empties a file that is
    // already there, so a second call replaces the earlier bytes, and the bytes are on disk once
    // the QFile is destroyed on return. A failed assertion leaves this helper but not the calling
    // test.
    void writeFile(const QString &name, const QByteArray &bytes) const {
        QFile file(zoneFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CloudRecord note(const QString &name, const QByteArray &payload) const {
        return CloudRecord{{zone, name}, QStringLiteral("Note"), payload, {}};
    }
    // Every record of the zone read from the start: names, and the names of records that failed.
    std::pair<std::set<QString>, std::set<QString>> readAll(FolderCloudDatabase &from) const {
        std::set<QString> names;
        std::set<QString> failed;
        std::optional<CloudChangeToken> token;
        for (;;) {
            const auto page = runTask(from.zoneChanges(zone, token));
            EXPECT_TRUE(page.has_value());
            // The EXPECT above records a failure but carries on, and an ASSERT cannot be used in a
            // function that returns a value, so the loop must stop here before it dereferences a
            // missing page.
            if (!page) {
                break;
            }
            // A change without a record is a file that was listed but could not be read; its ID
            // still tells the name, which is how it lands in `failed`.
            for (const CloudRecordChange &change : page->modified) {
                (change.record ? names : failed).insert(change.id.recordName);
            }
            if (!page->moreComing) {
                break;
            }
            // The token makes the next call carry on after this page. Without it the loop would
            // ask for the start of the zone again and never end.
            token = page->token;
        }
        return {names, failed};
    }

    // Must stay above `db`: members are initialised in this order and `db` takes its path from
    // here. On the way out `db` goes first, while the folder still exists.
    QTemporaryDir dir;
    FolderCloudDatabase db{dir.path(), container, 2};
};

} // namespace

TEST(FolderCloudAccountTest, OnlyAnExplicitSetUpMakesAnAccount) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Sync/Pebblewright"));
    // The same object is kept through the whole test, so it has to notice each change in the
    // folder by itself.
    FolderCloudDatabase db(folder, container);
    // Missing folder, empty folder: no account.
    EXPECT_EQ(runTask(db.accountStatus()), CloudAccountStatus::noAccount);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(runTask(db.accountStatus()), CloudAccountStatus::noAccount);
    EXPECT_EQ(runTask(db.accountID()), std::unexpected(CloudDatabaseError::notAuthenticated));

    const auto id = FolderCloudAccount::setUp(folder);
    ASSERT_TRUE(id.has_value());
    // `written` tells whether this call created the account or found one. The second call below
    // returns the same ID with false.
    EXPECT_TRUE(id->written);
    EXPECT_EQ(runTask(db.accountID()), id->accountID);
    // A second machine setting up the same folder joins its account.
    EXPECT_EQ(FolderCloudAccount::setUp(folder), (FolderCloudAccount::SetUp{id->accountID, false}));

    // An account file still arriving (or damaged) is not an account yet.
    QFile file(folder + QStringLiteral("/account.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The JSON stops inside a string, so it cannot be parsed. Closing the file next pushes the
    // buffered bytes to disk before the database looks.
    file.write("{\"accountID\":\"AB");
    file.close();
    EXPECT_EQ(runTask(db.accountStatus()), CloudAccountStatus::couldNotDetermine);
    // Set-up has to fail here as well. Taking the damaged file for a missing one would put a new
    // account ID over the one still arriving and part the two machines.
    EXPECT_FALSE(FolderCloudAccount::setUp(folder).has_value());
}

TEST(FolderCloudAccountTest, TheFolderComesFromTheUserDefaults) {
    TempHome home;
    TempSettings settings;
    EXPECT_EQ(FolderCloudAccount::folder(settings.defaults()),
              home.filePath(QStringLiteral("Sync/Pebblewright")));
    settings.defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey),
                                 QStringLiteral("/mnt/share/pw"));
    EXPECT_EQ(FolderCloudAccount::folder(settings.defaults()), QStringLiteral("/mnt/share/pw"));
    // A value of nothing but spaces counts as not set, so the default under the home folder
    // applies again.
    settings.defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), QStringLiteral("  "));
    EXPECT_EQ(FolderCloudAccount::folder(settings.defaults()),
              home.filePath(QStringLiteral("Sync/Pebblewright")));
}

TEST(CloudFileNameTest, NamesAreEscapedWithCaseKept) {
    struct Case {
        QString name;
        QString file;
    };
    // The table is checked in both directions. A dot or tilde is escaped at the start of a name,
    // while the dot inside \"1.2\" stays. Other characters are escaped by their UTF-8 bytes in
    // upper-case hex, so the single letter é becomes %C3%A9.
    const Case cases[] = {
        {QStringLiteral("ABC-def_1.2"), QStringLiteral("ABC-def_1.2.record")},
        {QStringLiteral(".hidden"), QStringLiteral("%2Ehidden.record")},
        {QStringLiteral("~tmp"), QStringLiteral("%7Etmp.record")},
        {QStringLiteral("a/b%c d"), QStringLiteral("a%2Fb%25c%20d.record")},
        {QStringLiteral("caf\u00e9"), QStringLiteral("caf%C3%A9.record")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CloudFileName::recordFile(c.name), c.file);
        EXPECT_EQ(CloudFileName::recordName(c.file), c.name);
    }
    // A file name is accepted only in the form recordFile would give it. That rules out a cut
    // escape (%2), lower-case hex (%2e), an escape for a letter that needs none (%41) and an empty
    // name. The sync-conflict name holds nothing but permitted characters, so it has to be
    // recognised by its pattern.
    for (const char *foreign :
         {"README.txt", ".stfolder", ".syncthing.x.record.tmp", "~syncthing~x.record.tmp", ".~lock.x.record#",
          "x.record.part", "x.tmp", "x.sync-conflict-20261216-101010-ABCDEFG.record",
          "x (conflicted copy 2026-12-16).record", "x%2.record", "x%2e.record", "%41.record", ".record"}) {
        EXPECT_EQ(CloudFileName::recordName(QString::fromUtf8(foreign)), std::nullopt) << foreign;
    }
}

// Two names that differ in case alone must give two files, so this needs a file system that tells
// case apart. Hidden files are listed too, so that a leftover temporary file would show up.
TEST_F(FolderCloudDatabaseTest, RecordsAreFilesNamedAfterTheirRecords) {
    ASSERT_TRUE(runTask(db.saveRecord(note(QStringLiteral("a"), "lower"), CloudSavePolicy::changedKeys)));
    ASSERT_TRUE(runTask(db.saveRecord(note(QStringLiteral("A"), "upper"), CloudSavePolicy::changedKeys)));
    QDir folder(zoneFolder());
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), (QStringList{"A.record", "a.record"}));
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("A")}))->payload, "upper");
    // Written owner-only, in owner-only folders.
    EXPECT_EQ(QFileInfo(zoneFolder() + QStringLiteral("/a.record")).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(zoneFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST_F(FolderCloudDatabaseTest, OnlyOneOfManyCreatorsWins) {
    // Two machines' worth of writers creating the same record at once.
    FolderCloudDatabase other(root(), container, 2);
    QList<QFuture<std::expected<CloudRecord, CloudDatabaseError>>> attempts;
    // A pool of its own gives eight threads whatever the number of processors, so the sixteen
    // attempts really overlap.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < 16; ++i) {
        // Odd numbers write through `db` and even ones through `other`, so writers compete both
        // within one object and between two. The payload is the number itself, which later tells
        // whose record was kept.
        FolderCloudDatabase *writer = i % 2 ? &db : &other;
        const CloudRecord record = note(QStringLiteral("contended"), QByteArray::number(i));
        attempts.append(QtConcurrent::run(&pool, [writer, record] {
            // Blocks this pool thread until the save is done. The lambda holds its own copy of the
            // record, because the loop's variable is gone by the time it runs.
            return QCoro::waitFor(writer->saveRecord(record, CloudSavePolicy::ifServerRecordUnchanged));
        }));
    }
    int wins = 0;
    QByteArray winner;
    for (auto &attempt : attempts) {
        const auto result = attempt.result();
        if (result) {
            ++wins;
            winner = result->payload;
        } else {
            EXPECT_EQ(result.error(), CloudDatabaseError::serverRecordChanged);
        }
    }
    EXPECT_EQ(wins, 1);
    // Counting wins is not enough: a loser could report failure and still have overwritten the
    // file. The stored payload must be the one the winner was told about.
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("contended")}))->payload, winner);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(zoneFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"contended.record"});
}

TEST_F(FolderCloudDatabaseTest, HalfWrittenAndForeignFilesDoNotBreakReading) {
    ASSERT_TRUE(
        runTask(db.saveRecord(note(QStringLiteral("whole"), "payload"), CloudSavePolicy::changedKeys)));
    const QByteArray full = CloudRecordFile::encode(QStringLiteral("Note"), "arriving payload");
    // A sync tool's temporary files, its conflict copies and things people leave in folders.
    writeFile(QStringLiteral(".syncthing.arriving.record.tmp"), full.left(10));
    writeFile(QStringLiteral("~syncthing~arriving.record.tmp"), full.left(10));
    writeFile(QStringLiteral("arriving.record.part"), full.left(10));
    // This one is a complete, valid record, so its name is the sole reason to leave it out.
    writeFile(QStringLiteral("whole.sync-conflict-20261216-101010-ABCDEFG.record"), full);
    writeFile(QStringLiteral("README.txt"), "hello");
    ASSERT_TRUE(QDir(zoneFolder()).mkdir(QStringLiteral("folder.record")));
    ASSERT_TRUE(QFile::link(zoneFolder() + QStringLiteral("/whole.record"),
                            zoneFolder() + QStringLiteral("/link.record")));
    // A record a tool writes in place, cut short for now.
    writeFile(QStringLiteral("arriving.record"), full.left(full.size() - 3));

    // The folder and the link appear in neither set: they are passed over, not reported as
    // failures. The cut file has a proper record name, so it is reported as failed and not
    // silently dropped.
    auto [names, failed] = readAll(db);
    EXPECT_EQ(names, std::set<QString>{"whole"});
    EXPECT_EQ(failed, std::set<QString>{"arriving"});
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("arriving")})),
              std::unexpected(CloudDatabaseError::unreadableRecord));
    // A link placed in the shared folder is not followed.
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("link")})),
              std::unexpected(CloudDatabaseError::unreadableRecord));

    // Once complete it reads like any other record.
    writeFile(QStringLiteral("arriving.record"), full);
    // Reads the zone from the start again. The database has already tried this file once, so it
    // must notice that the file has changed and not repeat the earlier failure.
    std::tie(names, failed) = readAll(db);
    EXPECT_EQ(names, (std::set<QString>{"arriving", "whole"}));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("arriving")}))->payload, "arriving payload");
}

TEST_F(FolderCloudDatabaseTest, AnOversizedRecordFileIsNotRead) {
    QFile huge(zoneFolder() + QStringLiteral("/huge.record"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file starts with a valid record, and growing it to one byte over the limit leaves that
    // start intact. The refusal therefore comes from the size, and the read counter staying at 0
    // shows that it comes before the contents are read.
    huge.write(CloudRecordFile::encode(QStringLiteral("Note"), "x"));
    ASSERT_TRUE(huge.resize(CloudRecordFile::recordSizeLimit + 1));
    huge.close();
    EXPECT_EQ(runTask(db.fetchRecord({zone, QStringLiteral("huge")})),
              std::unexpected(CloudDatabaseError::unreadableRecord));
    EXPECT_EQ(db.recordFileReads(), 0);
}

TEST_F(FolderCloudDatabaseTest, ARecordFileIsReadOncePerVersion) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            runTask(db.saveRecord(note(QStringLiteral("r%1").arg(i), "x"), CloudSavePolicy::changedKeys)));
    }
    // Another machine's view of the same folder.
    FolderCloudDatabase reader(root(), container, 2);
    EXPECT_EQ(readAll(reader).first.size(), 5);
    // Five files cost five reads. The second pass leaves the count at 5, so it is answered from
    // what the object remembers. After r3 is replaced the third pass adds one read, 5 + 1 = 6, and
    // the single fetch that follows uses that same copy.
    EXPECT_EQ(reader.recordFileReads(), 5);
    EXPECT_EQ(readAll(reader).first.size(), 5);
    EXPECT_EQ(reader.recordFileReads(), 5);

    // A record replaced by another writer is read again; the others are not.
    ASSERT_TRUE(runTask(db.saveRecord(note(QStringLiteral("r3"), "changed"), CloudSavePolicy::changedKeys)));
    EXPECT_EQ(readAll(reader).first.size(), 5);
    EXPECT_EQ(reader.recordFileReads(), 6);
    EXPECT_EQ(runTask(reader.fetchRecord({zone, QStringLiteral("r3")}))->payload, "changed");
    EXPECT_EQ(reader.recordFileReads(), 6);
}

TEST_F(FolderCloudDatabaseTest, UnusableNamesAndTokensAreRefused) {
    EXPECT_EQ(runTask(db.saveRecord(note(QString(), "x"), CloudSavePolicy::changedKeys)),
              std::unexpected(CloudDatabaseError::invalidArguments));
    // With the .record suffix this makes a file name of 307 bytes, above the 255 that common Linux
    // file systems allow.
    EXPECT_EQ(runTask(db.saveRecord(note(QString(300, u'x'), "x"), CloudSavePolicy::changedKeys)),
              std::unexpected(CloudDatabaseError::invalidArguments));
    // A token that cannot be understood is an error. It is not treated as a missing token, which
    // would start the zone over.
    EXPECT_EQ(runTask(db.zoneChanges(zone, CloudChangeToken{"garbage"})),
              std::unexpected(CloudDatabaseError::invalidArguments));
    EXPECT_EQ(runTask(db.saveZone(QString())), std::unexpected(CloudDatabaseError::invalidArguments));
}
