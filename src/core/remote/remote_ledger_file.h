#pragma once

#include "remote/remote_ledger_error.h"
#include "remote/wire/remote_delivery_state.h"
#include "store/queue_delivery_outcome.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

// What the executor's and the delivery gate's ledgers have in common.
namespace RemoteLedgerFile {

// The stored bytes; none when there is no file yet. A file that exists but
// cannot be read is an error, so it is never taken for an empty ledger.
std::expected<std::optional<QByteArray>, RemoteLedgerError> read(const QString &path);

// The entries of the ledger at `path` (none when there is no file yet), decoded by
// `decode` (bytes → optional entries). A file that does not decode is an error and is left as it is.
template <typename Entries, typename Decode>
std::expected<Entries, RemoteLedgerError> load(const QString &path, Decode decode) {
    const auto bytes = read(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!*bytes) {
        return Entries{};
    }
    auto decoded = decode(**bytes);
    if (!decoded) {
        return std::unexpected(RemoteLedgerError::undecodable);
    }
    return std::move(*decoded);
}

// The "state" member of one entry; none when it is missing or not one of the four texts.
std::optional<RemoteDeliveryState> entryState(const QJsonValue &entry);

// The state a finished queue attempt leaves.
RemoteDeliveryState stateAfter(QueueDeliveryOutcome::Kind kind);

} // namespace RemoteLedgerFile
