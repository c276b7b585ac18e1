/*
 * Stores remote tasks, commands and results as records in one cloud zone and reads them back, as
 * coroutines over a shared database object. The writing methods funnel through save() and the list
 * reads through records(); both check the account and save the zone before they touch a record.
 * fetchResults() goes straight to single records by name instead. Record names are built from ids,
 * so a second write for the same id targets the same record. A payload that does not decode is
 * left out and does not fail the read.
 */
#include "remote/cloud_remote_transport.h"

#include "platform/uuid.h"

#include <algorithm>

namespace {

template <typename T> using Expected = std::expected<T, RemoteTransportError>;

// Wraps a database error for the void results; IdeaSyncError is passed to std::unexpect directly,
// so RemoteTransportError must be constructible from both.
Expected<void> failure(CloudDatabaseError error) {
    return Expected<void>(std::unexpect, error);
}

} // namespace

CloudRemoteTransport::CloudRemoteTransport(std::shared_ptr<CloudDatabase> database)
    : m_database(std::move(database)) {}

CloudRemoteTransport::Result<void> CloudRemoteTransport::checkAccount() {
    // The local shared pointer keeps the database alive across the suspension points below,
    // whatever happens to the member meanwhile.
    const auto database = m_database;
    const auto status = co_await database->accountStatus();
    if (!status) {
        co_return failure(status.error());
    }
    if (*status != CloudAccountStatus::available) {
        co_return Expected<void>(std::unexpect, IdeaSyncError::unavailableAccount);
    }
    // An available status is not enough: the account ID must also be obtainable. Its value is not
    // used, only the failure counts.
    const auto account = co_await database->accountID();
    if (!account) {
        co_return failure(account.error());
    }
    co_return Expected<void>();
}

// Gathers the zone's changes page by page. An error on a later page discards what was kept so far,
// so the caller gets the full list or an error, not a partial one.
CloudRemoteTransport::Result<QList<CloudRecord>> CloudRemoteTransport::records(QString type) {
    const auto database = m_database;
    using Records = Expected<QList<CloudRecord>>;
    if (auto account = co_await checkAccount(); !account) {
        co_return Records(std::unexpect, account.error());
    }
    // Runs on every call, so reading does not depend on an earlier write having saved the zone.
    if (const auto zone = co_await database->saveZone(zoneName()); !zone) {
        co_return Records(std::unexpect, zone.error());
    }
    QList<CloudRecord> kept;
    std::optional<CloudChangeToken> token;
    for (;;) {
        // Checked again before each page, since the account can change while a long walk is
        // suspended. A three-page walk makes four checks: one at the start and one per page.
        if (auto account = co_await checkAccount(); !account) {
            co_return Records(std::unexpect, account.error());
        }
        const auto page = co_await database->zoneChanges(zoneName(), token);
        if (!page) {
            co_return Records(std::unexpect, page.error());
        }
        for (const CloudRecordChange &change : page->modified) {
            // The zone mixes threads, commands and results, so the type has to be filtered here.
            if (change.record && change.record->recordType == type) {
                kept.append(*change.record);
            }
        }
        if (!page->moreComing) {
            break;
        }
        // Carries the position into the next request; with the token left empty the loop would ask
        // for the first page again.
        token = page->token;
    }
    co_return kept;
}

CloudRemoteTransport::Result<void> CloudRemoteTransport::save(QByteArray payload, QString recordName,
                                                              QString type) {
    const auto database = m_database;
    if (auto account = co_await checkAccount(); !account) {
        co_return account;
    }
    if (const auto zone = co_await database->saveZone(zoneName()); !zone) {
        co_return failure(zone.error());
    }
    const CloudRecordID id{zoneName(), recordName};
    auto fetched = co_await database->fetchRecord(id);
    CloudRecord record;
    CloudSavePolicy policy = CloudSavePolicy::changedKeys;
    if (fetched) {
        record = std::move(*fetched);
        // Only the payload is replaced; the rest of the fetched record goes back as it came. The
        // type argument therefore matters only when a record is created.
        record.payload = payload;
    } else {
        // Created only if still absent: when the fetch failed for another
        // reason and the record exists, the save reports the conflict.
        record = CloudRecord{id, type, payload, QString()};
        policy = CloudSavePolicy::ifServerRecordUnchanged;
    }
    const auto saved = co_await database->saveRecord(record, policy);
    if (!saved) {
        co_return failure(saved.error());
    }
    co_return Expected<void>();
}

CloudRemoteTransport::Result<QList<RemoteThreadSnapshot>> CloudRemoteTransport::fetchThreads() {
    const auto found = co_await records(threadType());
    if (!found) {
        co_return Expected<QList<RemoteThreadSnapshot>>(std::unexpect, found.error());
    }
    QList<RemoteThreadSnapshot> snapshots;
    for (const CloudRecord &record : *found) {
        if (auto snapshot = RemoteThreadSnapshot::decode(record.payload)) {
            snapshots.append(std::move(*snapshot));
        }
    }
    // Newest first; equal times keep the order in which the zone delivered them.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    co_return snapshots;
}

// Writes one record after another and stops at the first failure, leaving the earlier ones
// written. An empty list succeeds without contacting the database.
CloudRemoteTransport::Result<void>
CloudRemoteTransport::publishThreads(QList<RemoteThreadSnapshot> snapshots) {
    for (const RemoteThreadSnapshot &snapshot : snapshots) {
        const QByteArray payload = snapshot.encoded();
        const QString name = QStringLiteral("thread-") + snapshot.id;
        if (auto written = co_await save(payload, name, threadType()); !written) {
            co_return written;
        }
    }
    co_return Expected<void>();
}

CloudRemoteTransport::Result<void> CloudRemoteTransport::sendCommand(RemoteCommand command) {
    const QByteArray payload = command.encoded();
    const QString name = QStringLiteral("command-") + Uuid::format(command.id);
    co_return co_await save(payload, name, commandType());
}

CloudRemoteTransport::Result<QList<RemoteCommand>> CloudRemoteTransport::fetchCommands(QUuid executorID) {
    const auto found = co_await records(commandType());
    if (!found) {
        co_return Expected<QList<RemoteCommand>>(std::unexpect, found.error());
    }
    QList<RemoteCommand> commands;
    for (const CloudRecord &record : *found) {
        auto command = RemoteCommand::decode(record.payload);
        // Commands for other executors share the zone and are dropped only after the download.
        if (command && command->executorID == executorID) {
            commands.append(std::move(*command));
        }
    }
    // Oldest first, the reverse of fetchThreads(), so commands come out in the order they were
    // created.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    co_return commands;
}

CloudRemoteTransport::Result<void> CloudRemoteTransport::publishResult(RemoteCommandResult result) {
    const QByteArray payload = result.encoded();
    // fetchResults() rebuilds this exact name to find the record, so prefix and id format must
    // stay the same in both places.
    const QString name = QStringLiteral("result-") + Uuid::format(result.id);
    co_return co_await save(payload, name, resultType());
}

// Looks up each id by name and leaves out those that cannot be fetched or decoded. The list
// follows the order of the ids but may be shorter, so match results by id, not by position.
QCoro::Task<QList<RemoteCommandResult>> CloudRemoteTransport::fetchResults(QList<QUuid> ids) {
    const auto database = m_database;
    QList<RemoteCommandResult> results;
    for (const QUuid &id : ids) {
        const CloudRecordID recordID{zoneName(), QStringLiteral("result-") + Uuid::format(id)};
        const auto record = co_await database->fetchRecord(recordID);
        if (!record) {
            continue;
        }
        if (auto result = RemoteCommandResult::decode(record->payload)) {
            results.append(std::move(*result));
        }
    }
    co_return results;
}
