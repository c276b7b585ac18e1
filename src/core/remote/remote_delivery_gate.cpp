/*
 * Lets a request through to the bridge only after checking its executor, its phone and its text,
 * and records each attempt by request id. create() restores the attempts of earlier runs;
 * deliver() compares a known id by fingerprint, or saves "processing", awaits the bridge and saves
 * the final state. m_attempts is the working copy, and persist() writes all of it each time.
 */
#include "remote/remote_delivery_gate.h"

#include "platform/atomic_private_file.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "remote/remote_ledger_file.h"
#include "remote/wire/wire_json.h"

#include <QJsonObject>

std::expected<std::shared_ptr<RemoteDeliveryGate>, RemoteLedgerError>
RemoteDeliveryGate::create(const QUuid &executorID, const QString &ledgerPath,
                           std::shared_ptr<CodexBridging> bridge) {
    auto loaded = RemoteLedgerFile::load<QHash<QString, Attempt>>(
        ledgerPath, [](const QByteArray &bytes) { return decodeLedger(bytes); });
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    QHash<QString, Attempt> attempts = std::move(*loaded);
    // Only the state changes. The fingerprint stays, so after a restart the same content is
    // answered "uncertain" and other content under that id is still refused.
    for (Attempt &attempt : attempts) {
        if (attempt.state == RemoteDeliveryState::processing) {
            attempt.state = RemoteDeliveryState::uncertain;
        }
    }
    auto gate = std::make_shared<RemoteDeliveryGate>(Key{}, executorID, ledgerPath, std::move(bridge),
                                                     std::move(attempts));
    // Saving at once shows that the ledger can be written before any request is accepted.
    if (!gate->persist()) {
        return std::unexpected(RemoteLedgerError::unwritable);
    }
    return gate;
}

// The private Key limits construction to create(), which gives the gate the shared_ptr owner that
// deliver() relies on.
RemoteDeliveryGate::RemoteDeliveryGate(Key, const QUuid &executorID, const QString &ledgerPath,
                                       std::shared_ptr<CodexBridging> bridge,
                                       QHash<QString, Attempt> attempts)
    : m_executorID(executorID)
    , m_ledgerPath(ledgerPath)
    , m_bridge(std::move(bridge))
    , m_attempts(std::move(attempts)) {}

QByteArray RemoteDeliveryGate::encodeLedger(const QHash<QString, Attempt> &attempts) {
    QJsonObject object;
    for (auto it = attempts.constBegin(); it != attempts.constEnd(); ++it) {
        // The fingerprint is saved with the state because the request's text is not; without it a
        // restart could not tell a repeat from a conflict.
        object.insert(it.key(), QJsonObject{{QStringLiteral("fingerprint"), it->fingerprint},
                                            {QStringLiteral("state"), rawValue(it->state)}});
    }
    return WireJson::encode(object);
}

std::optional<QHash<QString, RemoteDeliveryGate::Attempt>>
RemoteDeliveryGate::decodeLedger(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    QHash<QString, Attempt> attempts;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject entry = it.value().toObject();
        const QJsonValue fingerprint = entry.value(QStringLiteral("fingerprint"));
        const auto decoded = RemoteLedgerFile::entryState(entry);
        // A damaged fingerprint could never match, so its id would be refused as a conflict for
        // good. One such entry rejects the whole ledger, as dropping it would let its request be
        // queued again.
        if (!fingerprint.isString() || !Text::isSha256Hex(fingerprint.toString()) || !decoded) {
            return std::nullopt;
        }
        attempts.insert(it.key(), Attempt{fingerprint.toString(), *decoded});
    }
    return attempts;
}

bool RemoteDeliveryGate::persist() {
    return AtomicPrivateFile::write(m_ledgerPath, encodeLedger(m_attempts)).has_value();
}

QCoro::Task<std::expected<RemoteDeliveryState, RemoteDeliveryFailure>>
RemoteDeliveryGate::deliver(RemoteDeliveryRequest request, QSet<QUuid> pairedPhones) {
    // Keeps the gate alive while the bridge works, even if its last outside owner lets go.
    const auto self = shared_from_this();
    using Result = std::expected<RemoteDeliveryState, RemoteDeliveryFailure>;
    if (request.executorID != m_executorID) {
        co_return Result(std::unexpect, RemoteDeliveryError::wrongExecutor);
    }
    // Checked before the ledger lookup, so a phone no longer in the set gets no answer even for an
    // id already delivered.
    if (!pairedPhones.contains(request.phoneID)) {
        co_return Result(std::unexpect, RemoteDeliveryError::unpairedDevice);
    }
    if (Text::isBlank(request.text)) {
        co_return Result(std::unexpect, RemoteDeliveryError::emptyMessage);
    }
    const QString key = Uuid::format(request.id);
    const QString fingerprint = request.fingerprint();
    if (const auto known = m_attempts.constFind(key); known != m_attempts.constEnd()) {
        // If an id was delivered with "hi", sending "hi" again returns "delivered", while "hello"
        // under that id is refused and leaves the entry as it was.
        if (known->fingerprint != fingerprint) {
            co_return Result(std::unexpect, RemoteDeliveryError::conflictingRequest);
        }
        co_return known->state;
    }

    // Lookup and insert run without a suspension between them, so an overlapping call with the
    // same id finds this entry and does not queue.
    m_attempts.insert(key, Attempt{fingerprint, RemoteDeliveryState::processing});
    if (!persist()) {
        // With the entry gone, a later try with this id counts as new.
        m_attempts.remove(key);
        co_return Result(std::unexpect, RemoteFileError::ledgerNotWritten);
    }
    const QueueDeliveryOutcome outcome =
        co_await m_bridge->queue(request.text, Uuid::format(request.targetThreadID));
    const RemoteDeliveryState state = RemoteLedgerFile::stateAfter(outcome.kind());
    // Looked up again by key, because other deliveries may have added entries during the wait and
    // made an earlier iterator invalid.
    m_attempts[key].state = state;
    if (!persist()) {
        // The file still says "processing", which the next load reads as "uncertain".
        m_attempts[key].state = RemoteDeliveryState::uncertain;
        // Reports that the result was not recorded, not that the message was not queued.
        co_return Result(std::unexpect, RemoteFileError::ledgerNotWritten);
    }
    co_return state;
}
