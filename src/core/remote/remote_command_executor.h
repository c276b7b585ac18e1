#pragma once

#include "codex/codex_bridging.h"
#include "remote/remote_ledger_error.h"
#include "remote/wire/remote_command.h"
#include "remote/wire/remote_continuation_error.h"
#include "remote/wire/remote_delivery_state.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUuid>

#include <expected>
#include <memory>
#include <variant>

using RemoteExecutionError = std::variant<RemoteContinuationError, RemoteFileError>;

// Carries out the paired phone's commands, each at most once. A ledger maps
// every accepted command id to its state; a command is recorded as
// "processing" before anything reaches Codex, and any later arrival of the same
// id is answered from the ledger. Work cut off by a crash reads "uncertain" at
// the next start, never "delivered" and never queued again.
//
// Lives on the main thread. Images go to a private folder (mkdtemp, 0700) in
// the runtime folder for the length of one queue call.
class RemoteCommandExecutor : public std::enable_shared_from_this<RemoteCommandExecutor> {
public:
    // Linux refuses a single command-line argument of 32 pages or more (the
    // terminating NUL counts), and the message travels as one "--message=…" argument.
    static constexpr qsizetype maxMessageBytes = 128 * 1024 - 1 - qsizetype(sizeof("--message=") - 1);

    // Loads the ledger, turns "processing" into "uncertain" and writes it back.
    // A ledger that cannot be read or decoded is left untouched and no executor exists.
    static std::expected<std::shared_ptr<RemoteCommandExecutor>, RemoteLedgerError>
    create(const QUuid &executorID, const QString &ledgerPath, std::shared_ptr<CodexBridging> bridge);

    // ~/.local/share/Pebblewright/BriskletRemote/executor-ledger.json in the current home.
    static QString defaultLedgerPath();

    const QUuid &executorID() const { return m_executorID; }
    const QString &ledgerPath() const { return m_ledgerPath; }

    QCoro::Task<std::expected<RemoteDeliveryState, RemoteExecutionError>> execute(RemoteCommand command);

    // The ledger's bytes for a map of entries: compact, members in key order.
    static QByteArray encodeLedger(const QHash<QString, RemoteDeliveryState> &entries);
    static std::optional<QHash<QString, RemoteDeliveryState>> decodeLedger(const QByteArray &bytes);

private:
    struct Key {};

public:
    RemoteCommandExecutor(Key, const QUuid &executorID, const QString &ledgerPath,
                          std::shared_ptr<CodexBridging> bridge, QHash<QString, RemoteDeliveryState> entries);

private:
    bool persist();

    QUuid m_executorID;
    QString m_ledgerPath;
    std::shared_ptr<CodexBridging> m_bridge;
    QHash<QString, RemoteDeliveryState> m_entries;
};
