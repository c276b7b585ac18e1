#pragma once

#include "platform/cloud/cloud_database.h"
#include "remote/wire/remote_command.h"
#include "remote/wire/remote_command_result.h"
#include "remote/wire/remote_thread_snapshot.h"
#include "sync/shared_idea.h"

#include <QCoroTask>
#include <QList>
#include <QUuid>

#include <expected>
#include <variant>

// Why an exchange with the record store failed: no usable account
// (IdeaSyncError::unavailableAccount), or the store's own error unchanged. A
// record that changed on the server while it was being written is
// CloudDatabaseError::serverRecordChanged: reported, never counted as written.
using RemoteTransportError = std::variant<IdeaSyncError, CloudDatabaseError>;

// The record exchange of remote continuation: the Mac publishes its tasks and
// one result per command; the phone sends commands and fetches results.
class RemoteContinuationTransport {
public:
    template <typename T> using Result = QCoro::Task<std::expected<T, RemoteTransportError>>;

    virtual ~RemoteContinuationTransport() = default;

    // Every executor's published tasks, newest first.
    virtual Result<QList<RemoteThreadSnapshot>> fetchThreads() = 0;
    // Writes each snapshot in order; the first failure stops and is returned.
    virtual Result<void> publishThreads(QList<RemoteThreadSnapshot> snapshots) = 0;
    virtual Result<void> sendCommand(RemoteCommand command) = 0;
    // The commands addressed to this executor, oldest first.
    virtual Result<QList<RemoteCommand>> fetchCommands(QUuid executorID) = 0;
    virtual Result<void> publishResult(RemoteCommandResult result) = 0;
    // The results found for the ids, in the order asked; missing ones are left out.
    virtual QCoro::Task<QList<RemoteCommandResult>> fetchResults(QList<QUuid> ids) = 0;
};
