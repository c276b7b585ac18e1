/*
 * Exercises the SQLite-backed store at the level of records and files: how raw status text reads,
 * what a save writes, what a rollback restores and how openContainer answers damaged or foreign
 * files. Each PersistenceTest case works on one path inside its own temporary directory. A second
 * open() on that path reads what reached the file, not what the first context holds in memory.
 * runSql changes the same file through a separate connection, to install a refusing trigger, plant
 * a bad row or alter metadata. fileHash then shows whether a refused open left the bytes alone.
 */
#include "store/larkspur_persistence.h"

#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The extra 123 ms gives each time a sub-second part: at(100) is 100123 ms after the epoch. A
// store that kept whole seconds would fail the read-back comparisons.
QDateTime at(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + 123, Qt::UTC);
}

// The source title is empty text while the target title is absent, so each capture made here
// carries both cases that a text column must keep apart. The id is new on each call; a test that
// wants a duplicate has to copy one.
Capture makeCapture(const QString &text, CaptureStatus status = CaptureStatus::saved) {
    return Capture(QUuid::createUuid(), text, QStringLiteral("src"), std::nullopt, QString(), std::nullopt,
                   at(100), at(200), status, std::nullopt, std::nullopt);
}

WorkContext makeContext(const QString &threadID) {
    WorkContext context;
    context.threadID = threadID;
    context.title = QStringLiteral("Title ") + threadID;
    context.recency = at(50);
    return context;
}

// Runs SQL on the file through a connection of its own (a second writer, as a test tool).
void runSql(const QString &filePath, const QStringList &statements) {
    // Calls share one connection name, so they must not overlap. Removing the connection at the
    // end lets the next call register the name again.
    const QString name = QStringLiteral("test-sql");
    {
        // The handle and the query live in an inner block because Qt wants them gone before
        // removeDatabase() is called for their connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(filePath);
        // ASSERT macros need a function returning void. A failure here ends this helper but not
        // the test that called it.
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray fileHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Empty means the file could not be read. A real SHA-256 digest has 32 bytes, so callers
        // can tell the two apart with isEmpty().
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class PersistenceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The store/ folder does not exist at first, so a plain open() also shows that openContainer
    // creates it. Tests that place their own file there call mkpath first.
    QString path() const { return dir.filePath(QStringLiteral("store/Pebblewright.store")); }
    // Returns a context the caller owns. A failed open is recorded as a test failure and gives
    // null, so the error case is never dereferenced here. Several contexts may be open on the same
    // file at once, which the rollback tests use.
    std::unique_ptr<ModelContext> open() {
        auto context = LarkspurPersistence::openContainer(path());
        EXPECT_TRUE(context.has_value());
        return context ? std::move(*context) : nullptr;
    }
};

} // namespace

// Matching is exact and case-sensitive: "queued" is known, while "Queued", a null string and an
// unlisted word all read as unknown instead of failing. The snapshot from item() has to agree with
// status().
TEST(CaptureRecordTest, StatusTextsReadAsTheSnapshotShowsThem) {
    const struct {
        QString raw;
        CaptureStatus status;
    } cases[] = {
        {QStringLiteral("queued"), CaptureStatus::queued},
        {QStringLiteral("Queued"), CaptureStatus::unknown},
        {QString(), CaptureStatus::unknown},
        {QStringLiteral("delivered"), CaptureStatus::unknown},
    };
    for (const auto &c : cases) {
        Capture capture = makeCapture(QStringLiteral("x"));
        // The raw text is assigned directly because setStatus() takes only enum values and could
        // not produce these strings.
        capture.statusRawValue = c.raw;
        EXPECT_EQ(capture.status(), c.status) << c.raw.toStdString();
        EXPECT_EQ(capture.item().status, c.status);
    }

    Capture capture = makeCapture(QString());
    // No raw text means no earlier status, which differs from text that matches nothing: the first
    // gives nullopt, the second gives unknown.
    EXPECT_EQ(capture.statusBeforeArchive(), std::nullopt);
    capture.statusBeforeArchiveRawValue = QStringLiteral("saved");
    EXPECT_EQ(capture.statusBeforeArchive(), CaptureStatus::saved);
    capture.statusBeforeArchiveRawValue = QStringLiteral("bogus");
    EXPECT_EQ(capture.statusBeforeArchive(), CaptureStatus::unknown);
    // Not archived, yet the stored value is carried into the snapshot as is.
    EXPECT_EQ(capture.item().statusBeforeArchive, CaptureStatus::unknown);
    capture.setStatusBeforeArchive(std::nullopt);
    EXPECT_EQ(capture.statusBeforeArchiveRawValue, std::nullopt);
    capture.setStatus(CaptureStatus::failed);
    EXPECT_EQ(capture.statusRawValue, QStringLiteral("failed"));
}

TEST(CaptureRecordTest, SnapshotsCopyEveryField) {
    // Neighbouring arguments of the same type get different values ("s", "t", "S", "T", and times
    // 1 and 2), so two swapped fields would break the comparison.
    const Capture capture(QUuid::createUuid(), QString(), QStringLiteral("s"), QStringLiteral("t"),
                          QStringLiteral("S"), QStringLiteral("T"), at(1), at(2), CaptureStatus::archived,
                          CaptureStatus::failed, QStringLiteral("err"));
    const CaptureItem expected{capture.id,
                               QString(),
                               QStringLiteral("s"),
                               QStringLiteral("t"),
                               QStringLiteral("S"),
                               QStringLiteral("T"),
                               at(1),
                               at(2),
                               CaptureStatus::archived,
                               CaptureStatus::failed,
                               QStringLiteral("err")};
    EXPECT_EQ(capture.item(), expected);

    WorkContext context = makeContext(QStringLiteral("thread-1"));
    context.projectDirectory = QStringLiteral("/src");
    context.isPinned = true;
    context.isAvailable = false;
    // Set on the record but absent from the expected item below: the snapshot does not carry the
    // time of last selection.
    context.lastSelectedAt = at(9);
    const WorkContextItem item = context.item();
    EXPECT_EQ(item, (WorkContextItem{QStringLiteral("thread-1"), context.title, QStringLiteral("/src"),
                                     std::nullopt, true, false, at(50)}));
}

TEST(LarkspurPersistenceTest, SchemaListsTheThreeRecordTypes) {
    const auto schema = LarkspurPersistence::schema();
    EXPECT_EQ(schema.recordTypes, (QStringList{QStringLiteral("WorkContext"), QStringLiteral("Capture"),
                                               QStringLiteral("DeliveryAttempt")}));
    EXPECT_EQ(schema.version.text(), QStringLiteral("1.0.0"));
}

TEST(LarkspurPersistenceTest, DefaultFileLivesInTheApplicationSupportFolder) {
    // Declared before the container, so it is in place when the default path is worked out and is
    // destroyed after the context.
    TempHome home;
    auto context = LarkspurPersistence::makeDefaultContainer();
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".local/share/Pebblewright/Pebblewright.store"))))
        << (*context)->filePath().toStdString();
}

TEST_F(PersistenceTest, SavedRecordsReadBackExactly) {
    Capture empty = makeCapture(QString());
    // Outer spaces, a line break, Chinese and accented letters, and an emoji that needs two UTF-16
    // units: trimming or a narrower encoding would show up here.
    Capture rich = makeCapture(QString::fromUtf8("  多行\nidée 🎉  "), CaptureStatus::archived);
    rich.setStatusBeforeArchive(CaptureStatus::queued);
    rich.lastError = QStringLiteral("Codex could not queue the message.");
    // Replaces the archived status with text that no enum value matches. Such a row must still
    // load, unlike one with an unreadable id, which is reported as damagedRecord.
    rich.statusRawValue = QStringLiteral("from-a-newer-version");
    WorkContext context = makeContext(QStringLiteral("t1"));
    context.lastSelectedAt = at(77);
    // Empty text here, while the project directory stays unset, so a context also tests empty
    // against absent.
    context.projectID = QString();
    const DeliveryAttempt attempt{QUuid::createUuid(),
                                  rich.id,
                                  QStringLiteral("codex-cli"),
                                  at(300),
                                  2,
                                  QStringLiteral("Codex could not be launched.")};
    {
        // This context ends with the block, so the values compared afterwards must come from the
        // file.
        auto store = open();
        store->insert(empty);
        store->insert(rich);
        store->insert(context);
        store->insert(attempt);
        ASSERT_TRUE(store->save().has_value());
        EXPECT_FALSE(store->hasChanges());
    }
    auto store = open();
    ASSERT_EQ(store->captures().size(), 2);
    EXPECT_EQ(*store->capture(empty.id), empty);
    EXPECT_EQ(*store->capture(rich.id), rich);
    EXPECT_TRUE(store->capture(empty.id)->sourceTitle.has_value()); // empty text, not none
    EXPECT_FALSE(store->capture(empty.id)->targetTitle.has_value());
    EXPECT_EQ(*store->workContext(QStringLiteral("t1")), context);
    EXPECT_EQ(store->fetchDeliveryAttempts().value(), QList<DeliveryAttempt>{attempt});
}

TEST_F(PersistenceTest, ChangesAreVisibleBeforeTheSaveAndRollbackRestoresSavedValues) {
    const Capture saved = makeCapture(QStringLiteral("kept"));
    auto store = open();
    // insert() returns the context's own object. Later edits through this pointer become pending
    // changes without a further call.
    Capture *live = store->insert(saved);
    ASSERT_TRUE(store->save().has_value());

    live->text = QStringLiteral("changed");
    live->setStatus(CaptureStatus::queueing);
    const Capture fresh = makeCapture(QStringLiteral("new"), CaptureStatus::queueing);
    store->insert(fresh);
    store->insert(makeContext(QStringLiteral("t2")));
    store->insert(DeliveryAttempt{QUuid::createUuid(), saved.id, QStringLiteral("codex-cli"), at(1), 0, {}});

    EXPECT_TRUE(store->hasChanges());
    EXPECT_EQ(store->capture(saved.id), live); // one object per row
    // Both matches exist only in memory: one is the saved row edited to queueing, the other was
    // never saved. The query therefore has to take pending changes into account.
    EXPECT_EQ(store->captures(QStringLiteral("queueing")).size(), 2);
    ASSERT_NE(store->capture(fresh.id), nullptr);
    EXPECT_EQ(store->fetchDeliveryAttempts()->size(), 1);

    store->rollback();
    EXPECT_FALSE(store->hasChanges());
    // The pointer to a saved row stays valid across a rollback and its values are reset in place.
    // A record inserted since the last save can no longer be found.
    EXPECT_EQ(store->capture(saved.id), live);
    EXPECT_EQ(*live, saved);
    EXPECT_EQ(store->capture(fresh.id), nullptr);
    EXPECT_EQ(store->captures().size(), 1);
    EXPECT_TRUE(store->workContexts().isEmpty());
    EXPECT_TRUE(store->fetchDeliveryAttempts()->isEmpty());

    auto reopened = open();
    EXPECT_EQ(reopened->captures().size(), 1);
    EXPECT_EQ(*reopened->capture(saved.id), saved);
}

TEST_F(PersistenceTest, AFailedSaveWritesNothingOfTheTransaction) {
    const Capture first = makeCapture(QStringLiteral("first"));
    auto store = open();
    Capture *live = store->insert(first);
    ASSERT_TRUE(store->save().has_value());
    // The trigger refuses updates but lets inserts through. The second capture is thus acceptable
    // by itself and can be absent from the file only if the whole save is one transaction.
    runSql(path(), {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Capture BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END")});

    const Capture second = makeCapture(QStringLiteral("second"));
    store->insert(second); // inserted before the refused update
    live->text = QStringLiteral("edited");
    store->insert(DeliveryAttempt{QUuid::createUuid(), first.id, QStringLiteral("codex-cli"), at(1), 0, {}});
    EXPECT_EQ(store->save(), std::unexpected(PersistenceError::saveFailed));
    EXPECT_EQ(live->text, QStringLiteral("edited")); // the caller decides to roll back
    // Drops the pending insert, edit and attempt. Without it they would still be pending and would
    // go out with the last save of this test.
    store->rollback();

    runSql(path(), {QStringLiteral("DROP TRIGGER refuse")});
    auto reopened = open();
    EXPECT_EQ(reopened->captures().size(), 1);
    EXPECT_EQ(reopened->capture(first.id)->text, QStringLiteral("first"));
    EXPECT_TRUE(reopened->fetchDeliveryAttempts()->isEmpty());
    // The store still saves once the obstacle is gone.
    live->text = QStringLiteral("edited again");
    EXPECT_TRUE(store->save().has_value());
}

TEST_F(PersistenceTest, UniqueValuesAreEnforced) {
    auto store = open();
    const Capture capture = makeCapture(QStringLiteral("one"));
    store->insert(capture);
    store->insert(makeContext(QStringLiteral("t1")));
    ASSERT_TRUE(store->save().has_value());

    // Valid, but saved together with the twin: the reopened store must hold one capture, not two.
    store->insert(makeCapture(QStringLiteral("other"))); // fine on its own
    Capture twin = makeCapture(QStringLiteral("twin"));
    // The clash is with a row already on file, and it is save() that reports it.
    twin.id = capture.id;
    store->insert(twin);
    EXPECT_FALSE(store->save().has_value());
    // Clears the twin, so that the next failure can come only from the repeated thread id.
    store->rollback();
    EXPECT_EQ(store->capture(capture.id)->text, QStringLiteral("one"));

    store->insert(makeContext(QStringLiteral("t1")));
    EXPECT_FALSE(store->save().has_value());
    store->rollback();

    auto reopened = open();
    EXPECT_EQ(reopened->captures().size(), 1);
    EXPECT_EQ(reopened->workContexts().size(), 1);
}

TEST_F(PersistenceTest, DamagedFilesAreReportedAndLeftByteIdentical) {
    // The length is given because the literal holds a NUL: without it QByteArray would stop there
    // and keep 15 of the 16 bytes.
    const QByteArray sqliteHeader("SQLite format 3\0", 16);
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        PersistenceError expected;
    } cases[] = {
        {"text file",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 35 bytes repeated 200 times make 7000, so the file is refused for its content and
             // not for being short.
             f.write(QByteArray("these are my notes, not a database\n").repeated(200));
         },
         PersistenceError::notADatabase},
        {"truncated header",
         [&](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 216 bytes in all: the correct 16-byte signature, then filler. A check of the
             // signature alone would take this for a database.
             f.write(sqliteHeader + QByteArray(200, '\x7f'));
         },
         PersistenceError::notADatabase},
        {"another application's database",
         [](const QString &p) {
             // A sound SQLite file without the store's own tables. It counts as an unknown schema,
             // not as a broken file, and must not gain tables from the attempt to open it.
             runSql(p, {QStringLiteral("CREATE TABLE notes (body TEXT)"),
                        QStringLiteral("INSERT INTO notes VALUES ('keep me')")});
         },
         PersistenceError::unknownSchemaVersion},
        {"newer version",
         [this](const QString &p) {
             { open(); }
             // The context made just before is dropped at once, so a complete store is closed
             // before only its version text is changed.
             runSql(p, {QStringLiteral("UPDATE Metadata SET value = '2.0.0' WHERE key = 'schemaVersion'")});
         },
         PersistenceError::unknownSchemaVersion},
        {"unreadable row",
         [this](const QString &p) {
             { open(); }
             // SQLite accepts this row, so the bad id comes to light only when the store reads it.
             // openContainer must therefore read the rows itself to report the damage.
             runSql(p, {QStringLiteral("INSERT INTO Capture (id, text, createdAt, updatedAt, statusRawValue) "
                                       "VALUES ('not-a-uuid', 'x', 1, 2, 'saved')")});
         },
         PersistenceError::damagedRecord},
    };
    for (const auto &c : cases) {
        // The cases share one path, so each starts by removing the file of the case before.
        QFile::remove(path());
        QDir().mkpath(QFileInfo(path()).absolutePath());
        c.make(path());
        const QByteArray before = fileHash(path());
        // Stops here if the case built no readable file, since a failed ASSERT inside a lambda
        // ends only that lambda.
        ASSERT_FALSE(before.isEmpty()) << c.name;
        const auto context = LarkspurPersistence::openContainer(path());
        ASSERT_FALSE(context.has_value()) << c.name;
        EXPECT_EQ(context.error(), c.expected) << c.name;
        EXPECT_EQ(fileHash(path()), before) << c.name;
        // SQLite can leave journal or write-ahead files beside a database. A refused open must
        // leave none behind.
        const QStringList leftovers = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files);
        EXPECT_EQ(leftovers, QStringList{QStringLiteral("Pebblewright.store")}) << c.name;
    }
}

TEST_F(PersistenceTest, AFolderInPlaceOfTheFileCannotBeOpened) {
    // Creates a directory at the very path where the store file belongs.
    QDir().mkpath(path());
    const auto context = LarkspurPersistence::openContainer(path());
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error(), PersistenceError::cannotOpen);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(PersistenceTest, AnEmptyFileBecomesANewStore) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Closed with nothing written, leaving zero bytes. SQLite treats such a file as an empty
    // database, so it is set up as a new store and not reported as damaged.
    file.close();
    auto store = open();
    ASSERT_NE(store, nullptr);
    store->insert(makeCapture(QStringLiteral("x")));
    EXPECT_TRUE(store->save().has_value());
}
