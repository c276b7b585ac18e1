#pragma once

#include "platform/cloud/cloud_database.h"
#include "remote/remote_continuation_transport.h"

#include <memory>

// The record exchange over the cloud database: one zone "BriskletRemote" with
// one record per task ("thread-<id>"), command ("command-<ID>") and result
// ("result-<ID>"), each holding one wire value's JSON as its payload. Keeps no
// state: every read walks the zone from its start, nothing is ever deleted.
class CloudRemoteTransport : public RemoteContinuationTransport {
public:
    explicit CloudRemoteTransport(std::shared_ptr<CloudDatabase> database);

    static QString zoneName() { return QStringLiteral("BriskletRemote"); }
    static QString threadType() { return QStringLiteral("BriskletRemoteThread"); }
    static QString commandType() { return QStringLiteral("BriskletRemoteCommand"); }
    static QString resultType() { return QStringLiteral("BriskletRemoteResult"); }

    Result<QList<RemoteThreadSnapshot>> fetchThreads() override;
    Result<void> publishThreads(QList<RemoteThreadSnapshot> snapshots) override;
    Result<void> sendCommand(RemoteCommand command) override;
    Result<QList<RemoteCommand>> fetchCommands(QUuid executorID) override;
    Result<void> publishResult(RemoteCommandResult result) override;
    QCoro::Task<QList<RemoteCommandResult>> fetchResults(QList<QUuid> ids) override;

private:
    Result<void> checkAccount();
    // Every record of the type in the zone; unreadable modifications are left out.
    Result<QList<CloudRecord>> records(QString type);
    // Writes one payload under the name: updates the record when it can be
    // fetched, otherwise creates it; a lost race is reported.
    Result<void> save(QByteArray payload, QString recordName, QString type);

    std::shared_ptr<CloudDatabase> m_database;
};
