#pragma once

#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"

#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A store over a real SQLite file in a temp folder, temp settings, a fake
// bridge the test completes by hand and a clock that moves one second per read.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TempSettings settings;
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    qint64 tick = 0;
    std::chrono::milliseconds debounce{40};
    // Set before opening: the store's connection may not let the file grow, so a save that needs
    // another page fails as on a full disk (SQLite's SQLITE_FULL).
    bool diskFull = false;
    std::unique_ptr<LarkspurStore> store;

    QString storePath() const { return dir.filePath(QStringLiteral("Pebblewright.store")); }
    UserDefaults &defaults() { return settings.defaults(); }

    QDateTime time(qint64 seconds) const {
        return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seconds * 1000, Qt::UTC);
    }

    LarkspurStore::CreateResult createStore() {
        const QStringList before = QSqlDatabase::connectionNames();
        auto context = LarkspurPersistence::openContainer(storePath());
        if (!context) {
            return std::unexpected(context.error());
        }
        if (diskFull) {
            for (const QString &name : QSqlDatabase::connectionNames()) {
                if (!before.contains(name)) {
                    // Never below the pages the file has: those stay writable.
                    EXPECT_TRUE(QSqlQuery(QSqlDatabase::database(name))
                                    .exec(QStringLiteral("PRAGMA max_page_count = 1")));
                }
            }
        }
        LarkspurStore::Options options;
        options.draftDebounce = debounce;
        options.clock = [this]() { return time(1000 + ++tick); };
        return LarkspurStore::create(std::move(*context), bridge, defaults(), options);
    }

    // Opens (or re-opens, dropping the old one like a crash would) the store.
    LarkspurStore &open() {
        store.reset();
        auto created = createStore();
        EXPECT_TRUE(created.has_value());
        store = created ? std::move(*created) : nullptr;
        return *store;
    }

    // Writes records straight into the file before the store opens it.
    void seed(const QList<Capture> &captures, const QList<WorkContext> &contexts = {}) {
        auto context = LarkspurPersistence::openContainer(storePath());
        ASSERT_TRUE(context.has_value());
        for (const Capture &capture : captures) {
            (*context)->insert(capture);
        }
        for (const WorkContext &row : contexts) {
            (*context)->insert(row);
        }
        ASSERT_TRUE((*context)->save().has_value());
    }

    Capture capture(const QString &text, CaptureStatus status, qint64 updated = 10,
                    std::optional<QString> target = std::nullopt) const {
        return Capture(QUuid::createUuid(), text, std::nullopt, target, std::nullopt, std::nullopt, time(1),
                       time(updated), status, std::nullopt, std::nullopt);
    }

    WorkContextItem task(const QString &id, qint64 recency = 10, bool pinned = false) const {
        return WorkContextItem{.id = id,
                               .title = QStringLiteral("Task ") + id,
                               .projectDirectory = std::nullopt,
                               .projectID = std::nullopt,
                               .isPinned = pinned,
                               .isAvailable = true,
                               .recency = time(recency)};
    }

    // Runs one refresh whose listing answers at once.
    void refreshWith(const FakeCodexBridge::ThreadsResult &result) {
        bridge->setImmediateThreads(result);
        runTask(store->refreshThreads());
        bridge->setImmediateThreads(std::nullopt);
    }

    // A fresh read of the file through a connection of its own.
    std::unique_ptr<ModelContext> fileView() const {
        auto context = LarkspurPersistence::openContainer(storePath());
        EXPECT_TRUE(context.has_value());
        return context ? std::move(*context) : nullptr;
    }

    void runSql(const QString &statement) const {
        const QString name = QStringLiteral("store-test-sql");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(storePath());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Makes every write of `table` fail until allowWrites().
    void refuseWrites(const QString &table, const QString &operation = QStringLiteral("INSERT")) {
        runSql(QStringLiteral(
                   "CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(table, operation));
    }
    void allowWrites(const QString &table, const QString &operation = QStringLiteral("INSERT")) {
        runSql(QStringLiteral("DROP TRIGGER refuse_%1_%2").arg(table, operation));
    }

    // What another process reads from the settings file right now.
    std::optional<QString> settingOnDisk(const QString &key) const {
        QSettings file(settings.filePath(), QSettings::IniFormat);
        const QVariant value = file.value(key);
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    std::optional<QString> notificationText() const {
        const auto notification = store->notification();
        return notification ? std::optional<QString>(notification->message) : std::nullopt;
    }

    std::optional<WrenNotificationKind> notificationKind() const {
        const auto notification = store->notification();
        return notification ? std::optional<WrenNotificationKind>(notification->kind) : std::nullopt;
    }

    std::optional<CaptureItem> item(const QUuid &id) const {
        for (const CaptureItem &entry : store->captures()) {
            if (entry.id == id) {
                return entry;
            }
        }
        return std::nullopt;
    }

    QList<DeliveryAttempt> attempts() const { return fileView()->fetchDeliveryAttempts().value(); }
};
