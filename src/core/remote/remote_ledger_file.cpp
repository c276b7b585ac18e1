/*
 * Holds the file and state rules shared by both ledgers. Reading keeps a missing file apart from
 * an unreadable one, and the two state helpers turn doubtful input into no state or "uncertain".
 */
#include "remote/remote_ledger_file.h"

#include "platform/atomic_private_file.h"

#include <QJsonObject>

namespace RemoteLedgerFile {

std::expected<std::optional<QByteArray>, RemoteLedgerError> read(const QString &path) {
    auto bytes = AtomicPrivateFile::read(path);
    if (bytes) {
        return std::optional<QByteArray>(std::move(*bytes));
    }
    // Only a missing file counts as an empty ledger; other errors must stop loading, or known ids
    // would look new.
    if (bytes.error() == AtomicPrivateFile::Error::missing) {
        return std::optional<QByteArray>();
    }
    return std::unexpected(RemoteLedgerError::unreadable);
}

std::optional<RemoteDeliveryState> entryState(const QJsonValue &entry) {
    if (!entry.isObject()) {
        return std::nullopt;
    }
    // A missing member gives an undefined value, which fails isString() just as a number would.
    const QJsonValue state = entry.toObject().value(QStringLiteral("state"));
    return state.isString() ? remoteDeliveryStateFromRawValue(state.toString()) : std::nullopt;
}

RemoteDeliveryState stateAfter(QueueDeliveryOutcome::Kind kind) {
    switch (kind) {
    case QueueDeliveryOutcome::Kind::queued:
        return RemoteDeliveryState::delivered;
    case QueueDeliveryOutcome::Kind::failed:
        return RemoteDeliveryState::failed;
    case QueueDeliveryOutcome::Kind::unknown:
        return RemoteDeliveryState::uncertain;
    }
    // Reached only by a value outside the enum, for which neither delivery nor failure can be
    // claimed.
    return RemoteDeliveryState::uncertain;
}

} // namespace RemoteLedgerFile
