/*
 * Keeps cloud zones and records in maps on one shared server object, which database objects read
 * and change through coroutines. A request first awaits enter(), which counts it and may hold it
 * back, then asks failure() for a preset error, and only then looks at the stored data, so what a
 * test changes during a hold shows in the result. Record writes end in store(), which gives a new
 * change tag and advances the zone's sequence. Tags decide save conflicts; sequences decide what
 * zoneChanges() reports.
 */
#include "platform/cloud/memory_cloud_database.h"

#include <QCoroSignal>

#include <algorithm>
#include <vector>

MemoryCloudServer::MemoryCloudServer(QObject *parent)
    : QObject(parent) {}

void MemoryCloudServer::setAccount(CloudAccountStatus status, const QString &accountID) {
    m_status = status;
    m_accountID = accountID;
}

void MemoryCloudServer::setFailure(Operation operation, std::optional<CloudDatabaseError> error) {
    if (error) {
        m_failures[operation] = *error;
    } else {
        m_failures.erase(operation);
    }
}

// Raises the record's sequence so that a device whose token already covers it gets it again, now
// as an error. With the zone at sequence 7 and a device at token 7, the record moves to 8 and the
// next zoneChanges() reports it. The failure outlasts later saves, as store() does not touch it.
void MemoryCloudServer::setRecordFailure(const QString &container, const CloudRecordID &id,
                                         CloudDatabaseError error) {
    m_recordFailures[{container, id.zoneName}][id.recordName] = error;
    Zone &zone = m_zones[{container, id.zoneName}];
    auto found = zone.records.find(id.recordName);
    // A failure can be set for a record that was never stored. The placeholder has an empty record
    // type, by which records() leaves it out, while zoneChanges() still finds it and reports the
    // error.
    if (found == zone.records.end()) {
        found = zone.records.emplace(id.recordName, StoredRecord{CloudRecord{id, {}, {}, {}}, 0}).first;
    }
    found->second.sequence = ++zone.sequence;
}

void MemoryCloudServer::hold() {
    m_held = true;
}

// The flag must drop before the signal: a request that wakes tests it again in enter() and would
// go back to waiting.
void MemoryCloudServer::release() {
    m_held = false;
    Q_EMIT released();
}

int MemoryCloudServer::requestCount(Operation operation) const {
    const auto found = m_counts.find(operation);
    return found == m_counts.end() ? 0 : found->second;
}

int MemoryCloudServer::totalRequestCount() const {
    int total = 0;
    for (const auto &[operation, count] : m_counts) {
        total += count;
    }
    return total;
}

std::optional<std::map<QString, CloudRecord>> MemoryCloudServer::records(const QString &container,
                                                                         const QString &zone) const {
    const auto found = m_zones.find({container, zone});
    if (found == m_zones.end()) {
        return std::nullopt;
    }
    std::map<QString, CloudRecord> result;
    for (const auto &[name, stored] : found->second.records) {
        if (!stored.record.recordType.isEmpty()) {
            result.emplace(name, stored.record);
        }
    }
    return result;
}

void MemoryCloudServer::putRecord(const QString &container, const CloudRecord &record) {
    store(container, record);
}

// Leaves the zone's sequence alone, so zoneChanges() says nothing of the loss; a later fetch gives
// unknownItem.
void MemoryCloudServer::loseRecord(const QString &container, const CloudRecordID &id) {
    const auto zone = m_zones.find({container, id.zoneName});
    if (zone != m_zones.end()) {
        zone->second.records.erase(id.recordName);
    }
}

// Counts before waiting, so a test sees a held request in requestCount() too.
QCoro::Task<void> MemoryCloudServer::enter(Operation operation) {
    ++m_counts[operation];
    // The hold point works once: it becomes a plain hold and is cleared, so after release() later
    // requests of that kind pass.
    if (m_holdAt == operation) {
        m_held = true;
        m_holdAt.reset();
    }
    // A loop, because hold() may be called again before a woken request goes on.
    while (m_held) {
        ++m_waiting;
        co_await qCoro(this, &MemoryCloudServer::released);
        --m_waiting;
    }
}

std::optional<CloudDatabaseError> MemoryCloudServer::failure(Operation operation) const {
    const auto found = m_failures.find(operation);
    if (found != m_failures.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Creates a missing zone, so putRecord() needs no saveZone() first. The tag passed in is replaced.
// Tags count across the whole server but sequences per zone, and a rewritten record moves to the
// end of its zone's change order.
void MemoryCloudServer::store(const QString &container, CloudRecord record) {
    Zone &zone = m_zones[{container, record.id.zoneName}];
    record.changeTag = QStringLiteral("tag-%1").arg(++m_tags);
    StoredRecord &stored = zone.records[record.id.recordName];
    stored.record = std::move(record);
    stored.sequence = ++zone.sequence;
}

MemoryCloudDatabase::MemoryCloudDatabase(std::shared_ptr<MemoryCloudServer> server,
                                         QString containerIdentifier)
    : m_server(std::move(server))
    , m_container(std::move(containerIdentifier)) {}

CloudDatabase::Result<CloudAccountStatus> MemoryCloudDatabase::accountStatus() {
    co_await m_server->enter(MemoryCloudServer::Operation::accountStatus);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::accountStatus)) {
        co_return std::unexpected(*error);
    }
    co_return m_server->m_status;
}

CloudDatabase::Result<QString> MemoryCloudDatabase::accountID() {
    co_await m_server->enter(MemoryCloudServer::Operation::accountID);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::accountID)) {
        co_return std::unexpected(*error);
    }
    if (m_server->m_status != CloudAccountStatus::available || m_server->m_accountID.isEmpty()) {
        co_return std::unexpected(CloudDatabaseError::notAuthenticated);
    }
    // A copy: QCoro moves from an lvalue of another type handed to co_return.
    co_return QString(m_server->m_accountID);
}

CloudDatabase::Result<void> MemoryCloudDatabase::saveZone(QString zoneName) {
    co_await m_server->enter(MemoryCloudServer::Operation::saveZone);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::saveZone)) {
        co_return std::unexpected(*error);
    }
    if (zoneName.isEmpty()) {
        co_return std::unexpected(CloudDatabaseError::invalidArguments);
    }
    // Saving a zone that exists succeeds and keeps its records.
    m_server->m_zones.try_emplace({m_container, zoneName});
    co_return {};
}

// The token is a zone sequence written as decimal text, and a page holds records with a higher
// one, oldest change first. With records at 3, 5 and 7 and a page size of 2, the first call
// returns 3 and 5 with token 5 and moreComing; the call with token 5 returns 7 and token 7. A
// record saved twice appears once, at its latest sequence.
CloudDatabase::Result<CloudZoneChanges>
MemoryCloudDatabase::zoneChanges(QString zoneName, std::optional<CloudChangeToken> since) {
    co_await m_server->enter(MemoryCloudServer::Operation::zoneChanges);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::zoneChanges)) {
        co_return std::unexpected(*error);
    }
    const auto zone = m_server->m_zones.find({m_container, zoneName});
    if (zone == m_server->m_zones.end()) {
        co_return std::unexpected(CloudDatabaseError::zoneNotFound);
    }
    qint64 after = 0;
    if (since) {
        bool ok = false;
        after = since->data.toLongLong(&ok);
        if (!ok || after < 0) {
            co_return std::unexpected(CloudDatabaseError::invalidArguments);
        }
    }
    std::vector<const MemoryCloudServer::StoredRecord *> changed;
    for (const auto &[name, stored] : zone->second.records) {
        if (stored.sequence > after) {
            changed.push_back(&stored);
        }
    }
    std::sort(changed.begin(), changed.end(), [](auto *a, auto *b) { return a->sequence < b->sequence; });

    const auto &failures = m_server->m_recordFailures[{m_container, zoneName}];
    CloudZoneChanges page;
    // Even a page size of zero or less lets one record through, so a caller following moreComing
    // gets further, and count - 1 below is a valid index.
    const size_t count = std::min(changed.size(), size_t(std::max(1, m_server->m_pageSize)));
    for (size_t i = 0; i < count; ++i) {
        const CloudRecord &record = changed[i]->record;
        const auto failed = failures.find(record.id.recordName);
        if (failed != failures.end()) {
            page.modified.append({record.id, std::unexpected(failed->second)});
        } else {
            page.modified.append({record.id, record});
        }
    }
    page.moreComing = count < changed.size();
    // A cut page ends at its last record so that the next call resumes there. A complete one takes
    // the zone's own sequence, which may be higher when the newest record was lost.
    const qint64 last = page.moreComing ? changed[count - 1]->sequence : zone->second.sequence;
    // The token does not go backwards: a caller at 9 in a zone at 7 gets 9 back.
    page.token = CloudChangeToken{QByteArray::number(std::max(last, after))};
    co_return page;
}

CloudDatabase::Result<CloudRecord> MemoryCloudDatabase::fetchRecord(CloudRecordID id) {
    co_await m_server->enter(MemoryCloudServer::Operation::fetchRecord);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::fetchRecord)) {
        co_return std::unexpected(*error);
    }
    const auto zone = m_server->m_zones.find({m_container, id.zoneName});
    if (zone == m_server->m_zones.end()) {
        co_return std::unexpected(CloudDatabaseError::zoneNotFound);
    }
    const auto found = zone->second.records.find(id.recordName);
    if (found == zone->second.records.end()) {
        co_return std::unexpected(CloudDatabaseError::unknownItem);
    }
    // Looked up after the record itself, so a lost record gives unknownItem even when a failure is
    // set for it.
    const auto &failures = m_server->m_recordFailures[{m_container, id.zoneName}];
    if (const auto failed = failures.find(id.recordName); failed != failures.end()) {
        co_return std::unexpected(failed->second);
    }
    co_return CloudRecord(found->second.record);
}

CloudDatabase::Result<CloudRecord> MemoryCloudDatabase::saveRecord(CloudRecord record,
                                                                   CloudSavePolicy policy) {
    co_await m_server->enter(MemoryCloudServer::Operation::saveRecord);
    if (auto error = m_server->failure(MemoryCloudServer::Operation::saveRecord)) {
        co_return std::unexpected(*error);
    }
    if (record.id.recordName.isEmpty() || record.recordType.isEmpty()) {
        co_return std::unexpected(CloudDatabaseError::invalidArguments);
    }
    const auto zone = m_server->m_zones.find({m_container, record.id.zoneName});
    if (zone == m_server->m_zones.end()) {
        co_return std::unexpected(CloudDatabaseError::zoneNotFound);
    }
    if (policy == CloudSavePolicy::ifServerRecordUnchanged) {
        const auto found = zone->second.records.find(record.id.recordName);
        const bool exists = found != zone->second.records.end();
        // An empty tag means the caller expects to create the record, a filled one to update it.
        // Creating one that exists, updating one that is gone, or holding an older tag, such as
        // tag-3 against a stored tag-4, is a conflict.
        if (exists != !record.changeTag.isEmpty() ||
            (exists && found->second.record.changeTag != record.changeTag)) {
            co_return std::unexpected(CloudDatabaseError::serverRecordChanged);
        }
    }
    m_server->store(m_container, record);
    // Read back from the store because the caller needs the new tag for its next conditional save.
    co_return CloudRecord(
        m_server->m_zones[{m_container, record.id.zoneName}].records[record.id.recordName].record);
}
