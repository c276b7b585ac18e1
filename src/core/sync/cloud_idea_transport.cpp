/*
 * Keeps idea revisions as records in one cloud zone and reads them back. Fetching and uploading
 * both begin with accountIdentifier, which ties this object to the first account it meets, and
 * then save the zone. A fetch pages through changes from a kept token and merges them into the
 * known revisions; an upload puts parents first and creates the records the zone lacks. The
 * account is asked for again before each page and each revision, so a switch midway stops the
 * work. The first failure ends either operation.
 */
#include "sync/cloud_idea_transport.h"

#include "platform/uuid.h"

#include <QSet>

#include <vector>

namespace {

// Parents first, each id once (the first occurrence wins), otherwise the depth-first
// order of the batch; a cycle is an error. Walked with an explicit stack, so a
// chain of any length fits.
std::expected<QList<IdeaRevision>, IdeaSyncError> parentsFirst(const QList<IdeaRevision> &batch) {
    // The pointers lead into the batch, which therefore must stay unchanged during the walk.
    QHash<QUuid, const IdeaRevision *> byID;
    for (const IdeaRevision &revision : batch) {
        if (!byID.contains(revision.id)) {
            byID.insert(revision.id, &revision);
        }
    }
    // Finished ids are already in the output, those in progress are on the stack; meeting one of
    // the latter as a parent closes a cycle.
    QSet<QUuid> finished;
    QSet<QUuid> inProgress;
    QList<IdeaRevision> ordered;
    // Each entry pairs a revision with the index of its next parent. C with parents [A, B] stands
    // at 0, moves to 1 as A is pushed and to 2 as B is pushed; at 2 no parent is left and C is
    // appended, giving A, B, C.
    std::vector<std::pair<const IdeaRevision *, qsizetype>> stack;
    for (const IdeaRevision &start : batch) {
        if (finished.contains(start.id)) {
            continue;
        }
        const IdeaRevision *first = byID.value(start.id);
        inProgress.insert(first->id);
        stack.emplace_back(first, 0);
        while (!stack.empty()) {
            const IdeaRevision *revision = stack.back().first;
            const qsizetype next = stack.back().second;
            if (next == revision->parents.size()) {
                inProgress.remove(revision->id);
                finished.insert(revision->id);
                ordered.append(*revision);
                stack.pop_back();
                continue;
            }
            // Moved on before the parent is pushed, so the walk goes on with the next parent once
            // this entry is on top again.
            ++stack.back().second;
            const IdeaRevision *parent = byID.value(revision->parents.at(next));
            // A parent outside the batch is passed over, not an error: a batch may hold just part
            // of a history.
            if (!parent || finished.contains(parent->id)) {
                continue;
            }
            if (inProgress.contains(parent->id)) {
                return std::unexpected(IdeaSyncError::invalidRevision);
            }
            inProgress.insert(parent->id);
            stack.emplace_back(parent, 0);
        }
    }
    return ordered;
}

} // namespace

CloudIdeaTransport::CloudIdeaTransport(std::shared_ptr<CloudDatabase> database,
                                       std::chrono::milliseconds fullReadInterval)
    : m_database(std::move(database))
    , m_fullReadInterval(fullReadInterval) {}

IdeaRevisionTransport::Result<QString> CloudIdeaTransport::accountIdentifier() {
    const auto account = co_await m_database->account();
    if (!account) {
        co_return std::unexpected(IdeaSyncFailure(account.error()));
    }
    if (account->status != CloudAccountStatus::available) {
        co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::unavailableAccount));
    }
    // The first available account stays bound for the life of this object. Another one gives
    // accountChanged on every call, so working with a new account takes a new transport.
    if (m_boundAccountID && *m_boundAccountID != account->accountID) {
        co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::accountChanged));
    }
    m_boundAccountID = account->accountID;
    co_return QString(account->accountID);
}

std::optional<IdeaRevision> CloudIdeaTransport::decoded(const QString &recordName,
                                                        const QByteArray &payload) {
    // The bytes are compared as well as the name, so a differing payload is decoded afresh and
    // replaces the cached one. Payloads that fail to decode are not cached.
    if (const auto known = m_decoded.constFind(recordName);
        known != m_decoded.constEnd() && known->first == payload) {
        return known->second;
    }
    auto revision = IdeaRevision::fromJsonBytes(payload);
    if (revision) {
        m_decoded.insert(recordName, {payload, *revision});
    }
    return revision;
}

IdeaRevisionTransport::Result<QList<IdeaRevision>> CloudIdeaTransport::fetchRevisions() {
    if (auto account = co_await accountIdentifier(); !account) {
        co_return std::unexpected(account.error());
    }
    if (auto zone = co_await m_database->saveZone(zoneName()); !zone) {
        co_return std::unexpected(IdeaSyncFailure(zone.error()));
    }
    // Read whole without a token, before the first complete whole read, or once the interval is
    // over. The validity test comes before elapsed, which means nothing on a timer that was never
    // started.
    const bool whole = !m_token || !m_sinceFullRead.isValid() ||
                       m_sinceFullRead.elapsed() >= qint64(m_fullReadInterval.count());
    std::optional<CloudChangeToken> token = whole ? std::nullopt : m_token;
    // A failed fetch keeps nothing of what it read, and the next one reads whole.
    m_token.reset();
    // Collected apart from m_known and merged only after the last page, so a failure midway leaves
    // m_known and m_answer as they were.
    QHash<QString, IdeaRevision> read;
    for (;;) {
        if (auto account = co_await accountIdentifier(); !account) {
            co_return std::unexpected(account.error());
        }
        const auto page = co_await m_database->zoneChanges(zoneName(), token);
        if (!page) {
            co_return std::unexpected(IdeaSyncFailure(page.error()));
        }
        for (const CloudRecordChange &change : page->modified) {
            if (!change.record) {
                co_return std::unexpected(IdeaSyncFailure(change.record.error()));
            }
            if (change.record->recordType != recordType()) {
                continue;
            }
            if (change.record->payload.isEmpty()) {
                co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::invalidRevision));
            }
            const auto revision = decoded(change.id.recordName, change.record->payload);
            if (!revision) {
                co_return std::unexpected(IdeaSyncFailure(SyncFileError::malformed));
            }
            // The name must be the formatted id, because upload looks a revision up under exactly
            // that name.
            if (change.id.recordName != Uuid::format(revision->id)) {
                co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::invalidRevision));
            }
            read.insert(change.id.recordName, *revision);
        }
        token = page->token;
        if (!page->moreComing) {
            break;
        }
    }
    // A whole read replaces the known revisions, so one gone from the zone drops out here; a
    // partial read only adds or overwrites.
    if (whole) {
        m_known = std::move(read);
        m_sinceFullRead.start();
        m_answer = m_known.values();
    } else if (!read.isEmpty()) {
        m_known.insert(read);
        m_answer = m_known.values();
    }
    // Kept only after every page has been merged, since a token ahead of m_known would make the
    // next fetch skip revisions.
    m_token = token;
    co_return QList<IdeaRevision>(m_answer);
}

IdeaRevisionTransport::Result<void> CloudIdeaTransport::upload(QList<IdeaRevision> revisions) {
    if (auto account = co_await accountIdentifier(); !account) {
        co_return std::unexpected(account.error());
    }
    if (auto zone = co_await m_database->saveZone(zoneName()); !zone) {
        co_return std::unexpected(IdeaSyncFailure(zone.error()));
    }
    // With parents first, a failure partway leaves no stored revision ahead of a parent from the
    // same batch.
    const auto ordered = parentsFirst(revisions);
    if (!ordered) {
        co_return std::unexpected(IdeaSyncFailure(ordered.error()));
    }
    for (const IdeaRevision &revision : *ordered) {
        if (auto account = co_await accountIdentifier(); !account) {
            co_return std::unexpected(account.error());
        }
        const QByteArray payload = revision.toJsonBytes();
        // The limit itself is refused: 799,999 bytes pass, 800,000 do not. Revisions earlier in
        // the order are stored by then.
        if (payload.size() >= maximumPayloadSize) {
            co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::oversizedNote));
        }
        const CloudRecordID id{zoneName(), Uuid::format(revision.id)};
        // Looking first lets an upload be repeated after a failure: revisions already stored are
        // compared and passed over.
        const auto stored = co_await m_database->fetchRecord(id);
        if (stored) {
            // Revisions never change: one stored under this id must be this one.
            if (stored->payload.isEmpty()) {
                co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::inconsistentRevision));
            }
            const auto existing = IdeaRevision::fromJsonBytes(stored->payload);
            if (!existing) {
                co_return std::unexpected(IdeaSyncFailure(SyncFileError::malformed));
            }
            if (!(*existing == revision)) {
                co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::inconsistentRevision));
            }
            continue;
        }
        // Only unknownItem says that the record is absent; after another error it may exist, so
        // nothing is saved.
        if (stored.error() != CloudDatabaseError::unknownItem) {
            co_return std::unexpected(IdeaSyncFailure(stored.error()));
        }
        // A named record: GCC 12 destroys a braced temporary inside co_await twice.
        CloudRecord record{id, recordType(), payload, {}};
        const auto saved =
            co_await m_database->saveRecord(std::move(record), CloudSavePolicy::ifServerRecordUnchanged);
        if (!saved) {
            co_return std::unexpected(IdeaSyncFailure(saved.error()));
        }
    }
    co_return {};
}
