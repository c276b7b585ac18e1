#pragma once

#include "platform/cloud/cloud_database.h"

#include <QString>

#include <atomic>
#include <memory>

// The cloud database as files in a folder that a file-sync tool carries
// between machines: "<root>/<container>/<zone>/<record>.record", names
// percent-escaped. Writes go through a temporary file, fsync and rename;
// creating a record is atomic and fails with serverRecordChanged when another
// writer got there first. The file work runs on the thread pool.
class FolderCloudDatabase : public CloudDatabase {
public:
    FolderCloudDatabase(QString root, QString containerIdentifier, int pageSize = 200);
    ~FolderCloudDatabase() override;

    Result<CloudAccountStatus> accountStatus() override;
    Result<QString> accountID() override;
    // One reading of the account file for both.
    Result<CloudAccountReading> account() override;
    Result<void> saveZone(QString zoneName) override;
    Result<CloudZoneChanges> zoneChanges(QString zoneName, std::optional<CloudChangeToken> since) override;
    Result<CloudRecord> fetchRecord(CloudRecordID id) override;
    Result<CloudRecord> saveRecord(CloudRecord record, CloudSavePolicy policy) override;

    QString root() const;
    // How many times a record file's content was read (a file is read again
    // only after it changed).
    qint64 recordFileReads() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
