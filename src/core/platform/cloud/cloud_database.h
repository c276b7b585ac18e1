#pragma once

#include "platform/cloud/cloud_record.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

enum class CloudAccountStatus {
    couldNotDetermine,
    available,
    restricted,
    noAccount,
    temporarilyUnavailable,
};

enum class CloudDatabaseError {
    // No usable account (the status is not available).
    notAuthenticated,
    // No record by that name.
    unknownItem,
    // The zone was never saved.
    zoneNotFound,
    // "Save if unchanged" lost: the stored record is newer than the caller's, or
    // a record the caller meant to create exists already.
    serverRecordChanged,
    // A record name, zone name or change token the backend cannot use.
    invalidArguments,
    // A stored record that cannot be read (damaged, or still being written).
    unreadableRecord,
    // The storage failed (a file-system error).
    storageFailure,
};

enum class CloudSavePolicy {
    // Creates a record that does not exist yet, or replaces the stored record
    // only when its change tag is the one the caller holds.
    ifServerRecordUnchanged,
    // Writes the record whatever is stored.
    changedKeys,
};

// Where a reading of a zone's changes stopped; opaque to callers.
struct CloudChangeToken {
    QByteArray data;

    bool operator==(const CloudChangeToken &) const = default;
};

// One modified record of a zone, or why it cannot be read.
struct CloudRecordChange {
    CloudRecordID id;
    std::expected<CloudRecord, CloudDatabaseError> record;

    bool operator==(const CloudRecordChange &) const = default;
};

// One page of a zone's changes.
struct CloudZoneChanges {
    QList<CloudRecordChange> modified;
    CloudChangeToken token;
    bool moreComing = false;

    bool operator==(const CloudZoneChanges &) const = default;
};

// The account as one request sees it: the identifier only when the status is
// available.
struct CloudAccountReading {
    CloudAccountStatus status = CloudAccountStatus::couldNotDetermine;
    QString accountID;

    bool operator==(const CloudAccountReading &) const = default;
};

// The private database of one container, as idea sync and the remote exchange
// use it. Every member may suspend; none throws.
class CloudDatabase {
public:
    template <typename T> using Result = QCoro::Task<std::expected<T, CloudDatabaseError>>;

    virtual ~CloudDatabase() = default;

    virtual Result<CloudAccountStatus> accountStatus() = 0;
    // The identifier of the account now signed in: not empty, stable while the
    // same account is signed in. Fails with notAuthenticated without one.
    virtual Result<QString> accountID() = 0;
    // accountStatus(), then accountID() when the status is available. A backend
    // that reads both from one place may answer with one reading.
    virtual Result<CloudAccountReading> account();
    // Creates the zone; saving a zone that exists succeeds and changes nothing.
    virtual Result<void> saveZone(QString zoneName) = 0;
    // The records changed since the token (all of them without one), one page at
    // a time; ask again with the returned token while moreComing is set.
    virtual Result<CloudZoneChanges> zoneChanges(QString zoneName, std::optional<CloudChangeToken> since) = 0;
    // The record, or unknownItem when there is none.
    virtual Result<CloudRecord> fetchRecord(CloudRecordID id) = 0;
    // Stores the record and returns it as stored, with its new change tag.
    virtual Result<CloudRecord> saveRecord(CloudRecord record, CloudSavePolicy policy) = 0;
};
