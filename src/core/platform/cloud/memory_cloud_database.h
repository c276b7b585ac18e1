#pragma once

#include "platform/cloud/cloud_database.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// An account's storage held in memory: what several MemoryCloudDatabase
// objects (several devices) share. Tests set the account, page size and
// failures here, hold requests to catch a pass half-way, and count requests.
class MemoryCloudServer : public QObject {
    Q_OBJECT

public:
    enum class Operation { accountStatus, accountID, saveZone, zoneChanges, fetchRecord, saveRecord };

    explicit MemoryCloudServer(QObject *parent = nullptr);

    void setAccount(CloudAccountStatus status, const QString &accountID);
    void setPageSize(int size) { m_pageSize = size; }
    // Every later request of that kind fails with the error, until cleared with none.
    void setFailure(Operation operation, std::optional<CloudDatabaseError> error);
    // The zone's changes report this error in place of the record.
    void setRecordFailure(const QString &container, const CloudRecordID &id, CloudDatabaseError error);

    // Requests wait until release(); hold() returns at once.
    void hold();
    // Holds from the next request of that kind on (that request waits too).
    void holdAt(Operation operation) { m_holdAt = operation; }
    void release();
    bool isHeld() const { return m_held; }
    // Requests now waiting in hold().
    int waitingCount() const { return m_waiting; }

    int requestCount(Operation operation) const;
    int totalRequestCount() const;

    // The stored records of one zone, by name; no zone gives none.
    std::optional<std::map<QString, CloudRecord>> records(const QString &container,
                                                          const QString &zone) const;
    // Stores a record as is, bypassing policies (a record another client wrote).
    void putRecord(const QString &container, const CloudRecord &record);
    // Drops a record, as a storage that lost it would.
    void loseRecord(const QString &container, const CloudRecordID &id);

Q_SIGNALS:
    void released();

private:
    friend class MemoryCloudDatabase;

    struct StoredRecord {
        CloudRecord record;
        qint64 sequence = 0;
    };
    struct Zone {
        std::map<QString, StoredRecord> records;
        qint64 sequence = 0;
    };

    QCoro::Task<void> enter(Operation operation);
    std::optional<CloudDatabaseError> failure(Operation operation) const;
    void store(const QString &container, CloudRecord record);

    CloudAccountStatus m_status = CloudAccountStatus::available;
    QString m_accountID = QStringLiteral("memory-account");
    int m_pageSize = 50;
    bool m_held = false;
    std::optional<Operation> m_holdAt;
    int m_waiting = 0;
    qint64 m_tags = 0;
    std::map<Operation, CloudDatabaseError> m_failures;
    std::map<Operation, int> m_counts;
    std::map<std::pair<QString, QString>, Zone> m_zones;
    std::map<std::pair<QString, QString>, std::map<QString, CloudDatabaseError>> m_recordFailures;
};

// One container's private database in a MemoryCloudServer.
class MemoryCloudDatabase : public CloudDatabase {
public:
    MemoryCloudDatabase(std::shared_ptr<MemoryCloudServer> server, QString containerIdentifier);

    Result<CloudAccountStatus> accountStatus() override;
    Result<QString> accountID() override;
    Result<void> saveZone(QString zoneName) override;
    Result<CloudZoneChanges> zoneChanges(QString zoneName, std::optional<CloudChangeToken> since) override;
    Result<CloudRecord> fetchRecord(CloudRecordID id) override;
    Result<CloudRecord> saveRecord(CloudRecord record, CloudSavePolicy policy) override;

private:
    std::shared_ptr<MemoryCloudServer> m_server;
    QString m_container;
};
