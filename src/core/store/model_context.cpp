/*
 * Keeps the Capture and WorkContext rows of an SQLite store in memory as live records and writes
 * changed ones back. Each row pairs the live record with a copy of its last saved values, and
 * comparing the two is how saving, rolling back and the change check find their work, so callers
 * edit in place and report nothing. Loading fills the rows first, then derives the ordered lists
 * and look-up hashes from them. Delivery attempts work differently: they queue in memory until a
 * save commits and are read from the file on request.
 */
#include "store/model_context.h"

#include "platform/uuid.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// A null QString binds as SQL NULL; required texts are stored as empty text instead.
QVariant requiredText(const QString &text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// An absent text becomes a typed null and so SQL NULL, while a present but empty one is stored as
// empty text. The two stay apart when readOptionalText reads them back.
QVariant optionalText(const std::optional<QString> &text) {
    return text ? requiredText(*text) : QVariant(QMetaType(QMetaType::QString));
}

// Stores the instant as an integer of milliseconds since the epoch. The time zone is not kept:
// readDate returns the same instant in UTC.
QVariant dateValue(const QDateTime &date) {
    return QVariant(date.toMSecsSinceEpoch());
}

QVariant optionalDate(const std::optional<QDateTime> &date) {
    return date ? dateValue(*date) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant optionalInteger(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<QString> readOptionalText(const QVariant &value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

// Returns none for NULL and for a value that does not convert to an integer. Both tests are needed
// because 0 is a real date, the start of 1970, and cannot serve as a sign of failure.
std::optional<QDateTime> readDate(const QVariant &value) {
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    if (value.isNull() || !ok) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Many captures repeat the same task ids, titles and statuses; each distinct text is kept once.
class TextPool {
public:
    // QString is implicitly shared, so handing out the pooled copy lets equal texts use one
    // buffer. The check against m_last spares a hash look-up when neighbouring rows repeat a text.
    QString share(const QString &text) {
        // m_last starts as a null QString, which compares equal to an empty one, so an empty text
        // may come back null. That does no harm on a save, since requiredText stores both as empty
        // text.
        if (text == m_last) {
            return m_last;
        }
        const auto known = m_texts.constFind(text);
        m_last = known != m_texts.cend() ? *known : *m_texts.insert(text);
        return m_last;
    }
    std::optional<QString> share(const std::optional<QString> &text) {
        return text ? std::optional(share(*text)) : std::nullopt;
    }

private:
    QSet<QString> m_texts;
    QString m_last;
};

// A known status text becomes the shared constant, so no row holds a copy of its own.
QString sharedStatus(const QString &text) {
    const auto status = captureStatusFromRawValue(text);
    // A status that is not recognised passes through unchanged, so a later save writes back the
    // text that was read.
    return status ? rawValue(*status) : text;
}

bool exec(QSqlQuery &query) {
    return query.exec();
}

// SQLite's result code for a write that found no room (ENOSPC, or the file at its size limit).
constexpr int sqliteFull = 13;

// The native code arrives as text. An error without a numeric code, such as a default QSqlError,
// leaves ok false and is reported as saveFailed.
PersistenceError saveError(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended result codes keep the primary code in the low byte.
    return ok && (code & 0xff) == sqliteFull ? PersistenceError::diskFull : PersistenceError::saveFailed;
}

// The order is a contract: bindCapture adds its values in this order, readCapture reads them by
// position 0 to 10, and the UPDATE text in save() repeats it. A new column has to be added in all
// of these places, along with one more placeholder in the INSERT.
const QString captureColumns = QStringLiteral("id, text, sourceThreadID, targetThreadID, sourceTitle, "
                                              "targetTitle, createdAt, updatedAt, statusRawValue, "
                                              "statusBeforeArchiveRawValue, lastError");
// The same contract holds here for bindContext, readContext (positions 0 to 7) and the UPDATE of
// WorkContext.
const QString contextColumns = QStringLiteral(
    "threadID, title, projectDirectory, projectID, isPinned, isAvailable, recency, lastSelectedAt");

// Fills the first eleven placeholders, which is all an INSERT needs. For an UPDATE the caller must
// add the id for the WHERE clause afterwards.
void bindCapture(QSqlQuery &query, const Capture &capture) {
    query.addBindValue(Uuid::format(capture.id));
    query.addBindValue(requiredText(capture.text));
    query.addBindValue(optionalText(capture.sourceThreadID));
    query.addBindValue(optionalText(capture.targetThreadID));
    query.addBindValue(optionalText(capture.sourceTitle));
    query.addBindValue(optionalText(capture.targetTitle));
    query.addBindValue(dateValue(capture.createdAt));
    query.addBindValue(dateValue(capture.updatedAt));
    query.addBindValue(requiredText(capture.statusRawValue));
    query.addBindValue(optionalText(capture.statusBeforeArchiveRawValue));
    query.addBindValue(optionalText(capture.lastError));
}

void bindContext(QSqlQuery &query, const WorkContext &context) {
    query.addBindValue(requiredText(context.threadID));
    query.addBindValue(requiredText(context.title));
    query.addBindValue(optionalText(context.projectDirectory));
    query.addBindValue(optionalText(context.projectID));
    query.addBindValue(context.isPinned ? 1 : 0);
    query.addBindValue(context.isAvailable ? 1 : 0);
    query.addBindValue(dateValue(context.recency));
    query.addBindValue(optionalDate(context.lastSelectedAt));
}

// Returns none when the id, text, status or either of the two dates cannot be read, and load()
// then gives up on the whole file. The other columns may be NULL without harm.
std::optional<Capture> readCapture(const QSqlQuery &query, TextPool &pool) {
    const auto id = Uuid::parse(query.value(0).toString());
    const auto createdAt = readDate(query.value(6));
    const auto updatedAt = readDate(query.value(7));
    if (!id || query.value(1).isNull() || !createdAt || !updatedAt || query.value(8).isNull()) {
        return std::nullopt;
    }
    Capture capture;
    capture.id = *id;
    capture.text = query.value(1).toString();
    capture.sourceThreadID = pool.share(readOptionalText(query.value(2)));
    capture.targetThreadID = pool.share(readOptionalText(query.value(3)));
    capture.sourceTitle = pool.share(readOptionalText(query.value(4)));
    capture.targetTitle = pool.share(readOptionalText(query.value(5)));
    capture.createdAt = *createdAt;
    capture.updatedAt = *updatedAt;
    capture.statusRawValue = sharedStatus(query.value(8).toString());
    if (const auto before = readOptionalText(query.value(9))) {
        capture.statusBeforeArchiveRawValue = sharedStatus(*before);
    }
    capture.lastError = pool.share(readOptionalText(query.value(10)));
    return capture;
}

std::optional<WorkContext> readContext(const QSqlQuery &query) {
    const auto recency = readDate(query.value(6));
    if (query.value(0).isNull() || query.value(1).isNull() || !recency) {
        return std::nullopt;
    }
    WorkContext context;
    context.threadID = query.value(0).toString();
    context.title = query.value(1).toString();
    context.projectDirectory = readOptionalText(query.value(2));
    context.projectID = readOptionalText(query.value(3));
    context.isPinned = query.value(4).toLongLong() != 0;
    context.isAvailable = query.value(5).toLongLong() != 0;
    context.recency = *recency;
    // Unlike recency, this date is optional, so a value that cannot be read becomes none and does
    // not reject the row.
    context.lastSelectedAt = query.value(7).isNull() ? std::nullopt : readDate(query.value(7));
    return context;
}

} // namespace

ModelContext::ModelContext(Key, const QString &connectionName, const QString &filePath)
    : m_connectionName(connectionName)
    , m_filePath(filePath) {}

ModelContext::~ModelContext() {
    {
        // The inner block ends the life of this handle before removeDatabase runs. Qt expects no
        // QSqlDatabase copy to be in use when a connection is removed. Passing false keeps the
        // look-up from opening a closed connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase ModelContext::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

// Appends to the rows and does not clear them, so it expects an empty context. The first
// unreadable row ends it with damagedRecord, before the lists and indexes are built.
std::expected<void, PersistenceError> ModelContext::load() {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Room for every row at once: growing a vector of records copies and touches it again and again.
    if (query.exec(QStringLiteral("SELECT count(*) FROM Capture")) && query.next()) {
        // The count only sizes the vector, so a failed count query is ignored and loading goes on.
        // A negative number is raised to 0 because the cast to an unsigned size would turn it into
        // a huge one.
        m_captureRows.reserve(std::size_t(std::max<qint64>(0, query.value(0).toLongLong())));
    }
    // Ordering by rowid gives the lists a stable order from one run to the next.
    if (!query.exec(QStringLiteral("SELECT %1 FROM Capture ORDER BY rowid").arg(captureColumns))) {
        return std::unexpected(PersistenceError::damagedRecord);
    }
    TextPool pool;
    while (query.next()) {
        auto capture = readCapture(query, pool);
        if (!capture) {
            return std::unexpected(PersistenceError::damagedRecord);
        }
        // The live record is copied before capture is moved into the saved slot. Both then hold
        // equal values, so a freshly loaded row counts as unchanged.
        auto live = std::make_unique<Capture>(*capture);
        m_captureRows.push_back(Row<Capture>{std::move(live), std::move(capture)});
    }
    if (!query.exec(QStringLiteral("SELECT %1 FROM WorkContext ORDER BY rowid").arg(contextColumns))) {
        return std::unexpected(PersistenceError::damagedRecord);
    }
    while (query.next()) {
        auto context = readContext(query);
        if (!context) {
            return std::unexpected(PersistenceError::damagedRecord);
        }
        m_contextRows.push_back(Row<WorkContext>{std::make_unique<WorkContext>(*context), *context});
    }
    rebuildIndexes();
    m_captureChanges = {{}, true};
    // Every record is in memory now: the pages the first read cached are not needed again, and a
    // write reads the few it touches.
    QSqlQuery(database()).exec(QStringLiteral("PRAGMA shrink_memory"));
    return {};
}

// Derives the lists and hashes from the rows, in row order. They hold plain pointers that own
// nothing, so this must run after rows have been removed, or they would still list the dropped
// records.
void ModelContext::rebuildIndexes() {
    m_captures.clear();
    m_captureIndex.clear();
    m_captures.reserve(qsizetype(m_captureRows.size()));
    for (const auto &row : m_captureRows) {
        m_captures.append(row.live.get());
        m_captureIndex.insert(row.live->id, row.live.get()); // first one wins
    }
    m_workContexts.clear();
    m_contextIndex.clear();
    for (const auto &row : m_contextRows) {
        m_workContexts.append(row.live.get());
        m_contextIndex.insert(row.live->threadID, row.live.get());
    }
}

Capture *ModelContext::capture(const QUuid &id) const {
    return m_captureIndex.value(id, nullptr);
}

// Scans the live records and keeps no index by status, so a status edited in place counts at once.
// The comparison is exact and case-sensitive.
QList<Capture *> ModelContext::captures(const QString &statusRawValue) const {
    QList<Capture *> result;
    for (Capture *capture : m_captures) {
        if (capture->statusRawValue == statusRawValue) {
            result.append(capture);
        }
    }
    return result;
}

WorkContext *ModelContext::workContext(const QString &threadID) const {
    return m_contextIndex.value(threadID, nullptr);
}

// Stores a copy and returns a pointer to it; later edits must go through that pointer, not the
// argument. The empty saved slot marks the row as not yet in the file, which makes save() choose
// INSERT and rollback() drop it.
Capture *ModelContext::insert(const Capture &capture) {
    m_captureRows.push_back(Row<Capture>{std::make_unique<Capture>(capture), std::nullopt});
    // The record lives on the heap, so this pointer stays good when the vector grows and moves its
    // rows.
    Capture *live = m_captureRows.back().live.get();
    m_captures.append(live);
    // An id that is already indexed keeps its entry. The new record is still listed and will be
    // saved.
    if (!m_captureIndex.contains(live->id)) {
        m_captureIndex.insert(live->id, live);
    }
    return live;
}

WorkContext *ModelContext::insert(const WorkContext &context) {
    m_contextRows.push_back(Row<WorkContext>{std::make_unique<WorkContext>(context), std::nullopt});
    WorkContext *live = m_contextRows.back().live.get();
    m_workContexts.append(live);
    if (!m_contextIndex.contains(live->threadID)) {
        m_contextIndex.insert(live->threadID, live);
    }
    return live;
}

// Attempts have no live record to edit. They wait here until a save commits them or a rollback
// discards them.
void ModelContext::insert(const DeliveryAttempt &attempt) {
    m_pendingAttempts.append(attempt);
}

// Leaves an empty list with everything set to false, so a second call with no save or rollback in
// between reports nothing.
ModelContext::CaptureChanges ModelContext::takeCaptureChanges() {
    return std::exchange(m_captureChanges, CaptureChanges{});
}

// Compares values and does not track edits, so a field that was changed and then set back counts
// as unchanged. With nothing to save, every row is compared.
bool ModelContext::hasChanges() const {
    if (!m_pendingAttempts.isEmpty()) {
        return true;
    }
    for (const auto &row : m_captureRows) {
        if (!row.saved || *row.saved != *row.live) {
            return true;
        }
    }
    for (const auto &row : m_contextRows) {
        if (!row.saved || *row.saved != *row.live) {
            return true;
        }
    }
    return false;
}

// Writes captures, contexts and then attempts inside one transaction, and updates the state in
// memory only after the commit. A failure on the way therefore leaves the same changes pending for
// another try.
std::expected<void, PersistenceError> ModelContext::save() {
    QSqlDatabase db = database();
    if (!db.transaction()) {
        // No transaction was started at this point, so there is nothing to roll back.
        return std::unexpected(saveError(db.lastError()));
    }
    // Undoes the statements already run in this transaction. It touches neither live records nor
    // saved copies, unlike the member function rollback().
    const auto fail = [&db](const QSqlError &error) {
        const PersistenceError reason = saveError(error);
        db.rollback();
        return std::unexpected(reason);
    };

    QSqlQuery insertCapture(db);
    QSqlQuery updateCapture(db);
    bool capturePrepared = false;
    // Remembers which rows were written, so that their saved copies can be renewed after the
    // commit. Renewing them inside the loop would make rows look saved even if a later statement
    // failed and undid them.
    std::vector<std::size_t> changedCaptures;
    for (std::size_t index = 0; index < m_captureRows.size(); ++index) {
        const auto &row = m_captureRows[index];
        if (row.saved && *row.saved == *row.live) {
            continue;
        }
        changedCaptures.push_back(index);
        // Both statements are prepared at the first changed row and reused for the rest, so a save
        // without changed captures prepares neither.
        if (!capturePrepared) {
            capturePrepared = true;
            if (!insertCapture.prepare(
                    QStringLiteral("INSERT INTO Capture (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
                        .arg(captureColumns)) ||
                !updateCapture.prepare(QStringLiteral(
                    "UPDATE Capture SET id=?, text=?, sourceThreadID=?, targetThreadID=?, sourceTitle=?, "
                    "targetTitle=?, createdAt=?, updatedAt=?, statusRawValue=?, "
                    "statusBeforeArchiveRawValue=?, "
                    "lastError=? WHERE id=?"))) {
                // A default QSqlError has no numeric code, so the caller gets saveFailed.
                return fail(QSqlError()); // preparing writes nothing
            }
        }
        QSqlQuery &query = row.saved ? updateCapture : insertCapture;
        bindCapture(query, *row.live);
        if (row.saved) {
            // The WHERE clause needs the id the file still holds. If the id was changed from A to
            // B, this sets id to B on the row where id is A; with the live id the UPDATE would
            // look for B and miss it.
            query.addBindValue(Uuid::format(row.saved->id));
        }
        // Running the query also resets the position for addBindValue, so the next row binds from
        // the first placeholder again.
        if (!exec(query)) {
            return fail(query.lastError());
        }
    }

    QSqlQuery insertContext(db);
    QSqlQuery updateContext(db);
    bool contextPrepared = false;
    std::vector<std::size_t> changedContexts;
    for (std::size_t index = 0; index < m_contextRows.size(); ++index) {
        const auto &row = m_contextRows[index];
        if (row.saved && *row.saved == *row.live) {
            continue;
        }
        changedContexts.push_back(index);
        if (!contextPrepared) {
            contextPrepared = true;
            if (!insertContext.prepare(QStringLiteral("INSERT INTO WorkContext (%1) VALUES (?,?,?,?,?,?,?,?)")
                                           .arg(contextColumns)) ||
                !updateContext.prepare(QStringLiteral(
                    "UPDATE WorkContext SET threadID=?, title=?, projectDirectory=?, projectID=?, "
                    "isPinned=?, isAvailable=?, recency=?, lastSelectedAt=? WHERE threadID=?"))) {
                return fail(QSqlError()); // preparing writes nothing
            }
        }
        QSqlQuery &query = row.saved ? updateContext : insertContext;
        bindContext(query, *row.live);
        if (row.saved) {
            // Goes through requiredText as the stored value did, so a null threadID is compared as
            // empty text. A bound NULL would match no row.
            query.addBindValue(requiredText(row.saved->threadID));
        }
        if (!exec(query)) {
            return fail(query.lastError());
        }
    }

    if (!m_pendingAttempts.isEmpty()) {
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("INSERT INTO DeliveryAttempt (id, captureID, method, attemptedAt, "
                                          "exitCode, errorSummary) VALUES (?,?,?,?,?,?)"))) {
            return fail(query.lastError());
        }
        for (const DeliveryAttempt &attempt : std::as_const(m_pendingAttempts)) {
            query.addBindValue(Uuid::format(attempt.id));
            query.addBindValue(Uuid::format(attempt.captureID));
            query.addBindValue(requiredText(attempt.method));
            query.addBindValue(dateValue(attempt.attemptedAt));
            query.addBindValue(optionalInteger(attempt.exitCode));
            query.addBindValue(optionalText(attempt.errorSummary));
            if (!exec(query)) {
                return fail(query.lastError());
            }
        }
    }

    // The commit itself can fail, for instance on a full disk, and takes the same path as a failed
    // statement.
    if (!db.commit()) {
        return fail(db.lastError());
    }
    for (const std::size_t index : changedCaptures) {
        auto &row = m_captureRows[index];
        row.saved = *row.live;
        // While everything is set, a reader must already treat all captures as changed, so naming
        // single ones would add nothing.
        if (!m_captureChanges.everything) {
            m_captureChanges.written.append(row.live.get());
        }
    }
    for (const std::size_t index : changedContexts) {
        auto &row = m_contextRows[index];
        row.saved = *row.live;
    }
    // Cleared only now, so attempts from a failed save are still there for the next one.
    m_pendingAttempts.clear();
    return {};
}

// Works on memory alone, as save() has already ended its own transaction. The lists are rebuilt at
// the end because they still point to the dropped records.
void ModelContext::rollback() {
    const auto restore = [](auto &rows, auto &dropped) {
        for (auto it = rows.begin(); it != rows.end();) {
            if (!it->saved) {
                dropped.push_back(std::move(it->live)); // callers may still hold the pointer
                // erase() returns the element after the removed one, so the loop continues without
                // advancing; a further step would skip a row.
                it = rows.erase(it);
                continue;
            }
            // The saved values are assigned into the existing object, which keeps its address, so
            // pointers held by callers show the restored values.
            if (*it->live != *it->saved) {
                *it->live = *it->saved;
            }
            ++it;
        }
    };
    restore(m_captureRows, m_droppedCaptures);
    restore(m_contextRows, m_droppedContexts);
    m_pendingAttempts.clear();
    rebuildIndexes();
    m_captureChanges = {{}, true};
}

std::expected<QList<DeliveryAttempt>, PersistenceError> ModelContext::fetchDeliveryAttempts() const {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, captureID, method, attemptedAt, exitCode, errorSummary "
                                   "FROM DeliveryAttempt ORDER BY rowid"))) {
        return std::unexpected(PersistenceError::damagedRecord);
    }
    QList<DeliveryAttempt> attempts;
    while (query.next()) {
        const auto id = Uuid::parse(query.value(0).toString());
        const auto captureID = Uuid::parse(query.value(1).toString());
        const auto attemptedAt = readDate(query.value(3));
        // Only the two ids and the date are required. A NULL method reads as empty text and does
        // not fail the fetch.
        if (!id || !captureID || !attemptedAt) {
            return std::unexpected(PersistenceError::damagedRecord);
        }
        // A NULL exit code becomes none, which keeps it apart from a real exit code of 0.
        attempts.append(DeliveryAttempt{
            .id = *id,
            .captureID = *captureID,
            .method = query.value(2).toString(),
            .attemptedAt = *attemptedAt,
            .exitCode =
                query.value(4).isNull() ? std::nullopt : std::optional<qint64>(query.value(4).toLongLong()),
            .errorSummary = readOptionalText(query.value(5)),
        });
    }
    // Pending attempts come after the stored ones, in the order they were added, which is also the
    // order a save inserts them.
    attempts.append(m_pendingAttempts);
    return attempts;
}
