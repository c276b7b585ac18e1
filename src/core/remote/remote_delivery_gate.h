#pragma once

#include "codex/codex_bridging.h"
#include "remote/remote_delivery_request.h"
#include "remote/remote_ledger_error.h"
#include "remote/wire/remote_delivery_state.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <memory>
#include <variant>

enum class RemoteDeliveryError {
    unpairedDevice,
    wrongExecutor,
    emptyMessage,
    conflictingRequest, // a known id with other content
};

using RemoteDeliveryFailure = std::variant<RemoteDeliveryError, RemoteFileError>;

// Delivers a paired phone's message into a Codex task at most once. Every
// request it has seen is kept in a ledger with a fingerprint of its whole
// content: a repeat is answered from the ledger, the same id with other
// content is refused. "processing" is on disk before the bridge is called.
class RemoteDeliveryGate : public std::enable_shared_from_this<RemoteDeliveryGate> {
public:
    struct Attempt {
        QString fingerprint;
        RemoteDeliveryState state = RemoteDeliveryState::processing;
        bool operator==(const Attempt &) const = default;
    };

    // Loads the ledger, turns "processing" into "uncertain" and writes it back
    // (owner-only, atomically). A ledger that cannot be read or decoded is left
    // untouched and no gate exists.
    static std::expected<std::shared_ptr<RemoteDeliveryGate>, RemoteLedgerError>
    create(const QUuid &executorID, const QString &ledgerPath, std::shared_ptr<CodexBridging> bridge);

    QCoro::Task<std::expected<RemoteDeliveryState, RemoteDeliveryFailure>>
    deliver(RemoteDeliveryRequest request, QSet<QUuid> pairedPhones);

    static QByteArray encodeLedger(const QHash<QString, Attempt> &attempts);
    static std::optional<QHash<QString, Attempt>> decodeLedger(const QByteArray &bytes);

private:
    struct Key {};

public:
    RemoteDeliveryGate(Key, const QUuid &executorID, const QString &ledgerPath,
                       std::shared_ptr<CodexBridging> bridge, QHash<QString, Attempt> attempts);

private:
    bool persist();

    QUuid m_executorID;
    QString m_ledgerPath;
    std::shared_ptr<CodexBridging> m_bridge;
    QHash<QString, Attempt> m_attempts;
};
