#pragma once

#include "remote/remote_ledger_error.h"
#include "remote/wire/remote_delivery_state.h"
#include "store/queue_delivery_outcome.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

// What the executor's and the delivery gate's ledgers have in common.
namespace RemoteLedgerFile {

// The stored bytes; none when there is no file yet. A file that exists but
// cannot be read is an error, so it is never taken for an empty ledger.
std::expected<std::optional<QByteArray>, RemoteLedgerError> read(const QString &path);

// The "state" member of one entry; none when it is missing or not one of the four texts.
std::optional<RemoteDeliveryState> entryState(const QJsonValue &entry);

// The state a finished queue attempt leaves.
RemoteDeliveryState stateAfter(QueueDeliveryOutcome::Kind kind);

} // namespace RemoteLedgerFile
