#include "store/larkspur_persistence.h"

#include "platform/app_paths.h"
#include "platform/owner_only.h"
#include "platform/uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString versionKey = QStringLiteral("schemaVersion");

// Created in one transaction, so a crash during creation leaves an empty file.
const char *const createStatements[] = {
    "CREATE TABLE Metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
    "CREATE TABLE WorkContext (threadID TEXT NOT NULL UNIQUE, title TEXT NOT NULL, projectDirectory TEXT, "
    "projectID TEXT, isPinned INTEGER NOT NULL, isAvailable INTEGER NOT NULL DEFAULT 1, recency INTEGER NOT "
    "NULL, "
    "lastSelectedAt INTEGER)",
    "CREATE TABLE Capture (id TEXT NOT NULL UNIQUE, text TEXT NOT NULL, sourceThreadID TEXT, targetThreadID "
    "TEXT, "
    "sourceTitle TEXT, targetTitle TEXT, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, "
    "statusRawValue TEXT NOT NULL, statusBeforeArchiveRawValue TEXT, lastError TEXT)",
    "CREATE TABLE DeliveryAttempt (id TEXT NOT NULL UNIQUE, captureID TEXT NOT NULL, method TEXT NOT NULL, "
    "attemptedAt INTEGER NOT NULL, exitCode INTEGER, errorSummary TEXT)",
};

enum class FileState {
    empty, // no tables at all: a new (or never finished) store
    current,
};

std::expected<FileState, PersistenceError> inspect(QSqlDatabase &db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QString text = query.lastError().text().toLower();
        if (text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed"))) {
            return std::unexpected(PersistenceError::notADatabase);
        }
        return std::unexpected(PersistenceError::cannotOpen);
    }
    QStringList tables;
    while (query.next()) {
        tables << query.value(0).toString();
    }
    if (tables.isEmpty()) {
        return FileState::empty;
    }
    for (const QString &table :
         LarkspurPersistence::schema().recordTypes + QStringList{QStringLiteral("Metadata")}) {
        if (!tables.contains(table)) {
            return std::unexpected(PersistenceError::unknownSchemaVersion);
        }
    }
    QSqlQuery version(db);
    version.prepare(QStringLiteral("SELECT value FROM Metadata WHERE key = ?"));
    version.addBindValue(versionKey);
    if (!version.exec() || !version.next() ||
        version.value(0).toString() != LarkspurPersistence::schema().version.text()) {
        return std::unexpected(PersistenceError::unknownSchemaVersion);
    }
    return FileState::current;
}

bool createSchema(QSqlDatabase &db) {
    if (!db.transaction()) {
        return false;
    }
    QSqlQuery query(db);
    for (const char *statement : createStatements) {
        if (!query.exec(QString::fromLatin1(statement))) {
            db.rollback();
            return false;
        }
    }
    query.prepare(QStringLiteral("INSERT INTO Metadata (key, value) VALUES (?, ?)"));
    query.addBindValue(versionKey);
    query.addBindValue(LarkspurPersistence::schema().version.text());
    if (!query.exec()) {
        db.rollback();
        return false;
    }
    return db.commit() || (db.rollback(), false);
}

} // namespace

QString LarkspurPersistence::SchemaVersion::text() const {
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

LarkspurPersistence::Schema LarkspurPersistence::schema() {
    return Schema{
        {QStringLiteral("WorkContext"), QStringLiteral("Capture"), QStringLiteral("DeliveryAttempt")},
        SchemaVersion{1, 0, 0},
    };
}

QString LarkspurPersistence::defaultFilePath() {
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("Pebblewright.store"));
}

std::expected<std::unique_ptr<ModelContext>, PersistenceError> LarkspurPersistence::makeDefaultContainer() {
    return openContainer(defaultFilePath());
}

std::expected<std::unique_ptr<ModelContext>, PersistenceError>
LarkspurPersistence::openContainer(const QString &filePath) {
    const QFileInfo info(filePath);
    if (info.exists() && !info.isFile()) {
        return std::unexpected(PersistenceError::cannotOpen);
    }
    // The ideas are the user's own: the store, its journal and their folder are private, also
    // when an earlier version or the user left them readable by others. What is missing is
    // created private after that, so no setting back can hide a loose creation.
    const QString journal = info.absoluteFilePath() + QStringLiteral("-journal");
    if (!OwnerOnly::tightenFolder(info.absolutePath()) || !OwnerOnly::tightenFile(info.absoluteFilePath()) ||
        !OwnerOnly::tightenFile(journal)) {
        qWarning("Pebblewright: could not make the local store in %s private to its owner",
                 qPrintable(info.absolutePath()));
    }
    if (!OwnerOnly::makeFolder(info.absolutePath()) || !OwnerOnly::createFile(info.absoluteFilePath())) {
        return std::unexpected(PersistenceError::cannotOpen);
    }

    const QString connectionName = QStringLiteral("larkspur-") + Uuid::format(Uuid::create());
    // The context owns the connection from here on and removes it when it goes.
    auto context =
        std::make_unique<ModelContext>(ModelContext::Key(), connectionName, info.absoluteFilePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(info.absoluteFilePath());
    if (!db.open()) {
        return std::unexpected(PersistenceError::cannotOpen);
    }
    // Each save ends by emptying the rollback journal rather than deleting it: as safe, and it
    // spares the folder a file created and removed (and flushed) on every save. The file format
    // is unchanged; the mode belongs to the connection.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=TRUNCATE"));
    const auto state = inspect(db);
    if (!state) {
        return std::unexpected(state.error());
    }
    if (*state == FileState::empty && !createSchema(db)) {
        return std::unexpected(PersistenceError::cannotOpen);
    }
    if (auto loaded = context->load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    return context;
}
