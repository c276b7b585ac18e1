#include "sync/idea_sync_journal.h"

#include "codex/json_writer.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "sync/sync_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool hasUsableContent(const SharedIdea &idea) {
    return !Text::isBlank(idea.text) && idea.createdAt.isValid() && idea.updatedAt.isValid();
}

} // namespace

IdeaSyncJournal::IdeaSyncJournal(const QUuid &deviceID)
    : m_deviceID(deviceID)
    , m_newRevisionID(&Uuid::create) {}

std::expected<void, IdeaSyncError> IdeaSyncJournal::merge(const QList<IdeaRevision> &batch) {
    if (m_version != 1) {
        return std::unexpected(IdeaSyncError::unsupportedJournal);
    }
    QHash<QUuid, IdeaRevision> fresh;
    QList<QUuid> freshOrder;
    for (const IdeaRevision &revision : batch) {
        if (!hasUsableContent(revision.idea) || revision.parents.contains(revision.id)) {
            return std::unexpected(IdeaSyncError::invalidRevision);
        }
        if (const auto known = m_index.constFind(revision.id); known != m_index.constEnd()) {
            if (!(m_revisions.at(*known) == revision)) {
                return std::unexpected(IdeaSyncError::inconsistentRevision);
            }
            continue;
        }
        if (const auto earlier = fresh.constFind(revision.id); earlier != fresh.constEnd()) {
            if (!(*earlier == revision)) {
                return std::unexpected(IdeaSyncError::inconsistentRevision);
            }
            continue;
        }
        fresh.insert(revision.id, revision);
        freshOrder.append(revision.id);
    }
    if (fresh.isEmpty()) {
        return {};
    }

    // Depth-first walk of the new revisions, with an explicit stack so that a
    // chain of any length fits. Revisions already here passed it when they came
    // and name no new revision, so they count as finished.
    enum class Mark { inProgress, finished };
    QHash<QUuid, Mark> marks;
    marks.reserve(fresh.size());
    std::vector<std::pair<const IdeaRevision *, qsizetype>> stack;
    for (const QUuid &start : freshOrder) {
        if (marks.contains(start)) {
            continue;
        }
        marks.insert(start, Mark::inProgress);
        stack.emplace_back(&fresh[start], 0);
        while (!stack.empty()) {
            const IdeaRevision *revision = stack.back().first;
            const qsizetype next = stack.back().second;
            if (next == revision->parents.size()) {
                marks.insert(revision->id, Mark::finished);
                stack.pop_back();
                continue;
            }
            ++stack.back().second;
            const QUuid &parentID = revision->parents.at(next);
            const IdeaRevision *parent = nullptr;
            if (const auto found = fresh.constFind(parentID); found != fresh.constEnd()) {
                parent = &*found;
            } else if (const auto known = m_index.constFind(parentID); known != m_index.constEnd()) {
                parent = &m_revisions.at(*known);
            }
            if (!parent || parent->idea.id != revision->idea.id) {
                return std::unexpected(IdeaSyncError::invalidRevision);
            }
            if (!fresh.contains(parentID)) {
                continue;
            }
            const auto mark = marks.constFind(parentID);
            if (mark != marks.constEnd()) {
                if (*mark == Mark::inProgress) {
                    return std::unexpected(IdeaSyncError::invalidRevision);
                }
                continue;
            }
            marks.insert(parentID, Mark::inProgress);
            stack.emplace_back(parent, 0);
        }
    }

    std::vector<IdeaRevision> added;
    added.reserve(size_t(fresh.size()));
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        added.push_back(std::move(*it));
    }
    const auto byID = [](const IdeaRevision &a, const IdeaRevision &b) { return idLess(a.id, b.id); };
    std::sort(added.begin(), added.end(), byID);
    QList<IdeaRevision> merged;
    merged.reserve(m_revisions.size() + qsizetype(added.size()));
    std::merge(std::make_move_iterator(m_revisions.begin()), std::make_move_iterator(m_revisions.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), byID);
    m_revisions = std::move(merged);
    reindex();
    ++m_generation;
    return {};
}

void IdeaSyncJournal::reindex() {
    m_projection.reset();
    m_index.clear();
    m_byIdea.clear();
    m_parentIDs.clear();
    m_index.reserve(m_revisions.size());
    for (qsizetype i = 0; i < m_revisions.size(); ++i) {
        const IdeaRevision &revision = m_revisions.at(i);
        m_index.insert(revision.id, i);
        m_byIdea[revision.idea.id].append(i);
        for (const QUuid &parent : revision.parents) {
            m_parentIDs.insert(parent);
        }
    }
}

QList<const IdeaRevision *> IdeaSyncJournal::headsOf(const QUuid &ideaID, const Staged &staged) const {
    const auto pending = staged.latest.constFind(ideaID);
    bool placed = pending == staged.latest.constEnd();
    QList<const IdeaRevision *> result;
    const auto positions = m_byIdea.constFind(ideaID);
    if (positions != m_byIdea.constEnd()) {
        for (const qsizetype position : *positions) {
            const IdeaRevision &revision = m_revisions.at(position);
            if (m_parentIDs.contains(revision.id) || staged.parents.contains(revision.id)) {
                continue;
            }
            if (!placed && idLess(pending->id, revision.id)) {
                result.append(&*pending);
                placed = true;
            }
            result.append(&revision);
        }
    }
    if (!placed) {
        result.append(&*pending);
    }
    return result;
}

namespace {

// The ideas one idea's heads give: the first head under the idea's id, each
// later head whose text or archived flag differs from all before it as a copy
// under its revision's id. A copy whose id is itself an idea's id is left out,
// so no id is derived twice: that idea is the copy as edited here.
// With a kept state, that state stays under the idea's id and every head that
// differs from it is a copy.
template <typename IsIdeaID>
QList<SharedIdea> emitHeads(const QList<const IdeaRevision *> &heads, IsIdeaID isIdeaID,
                            const SharedIdea *kept = nullptr) {
    QList<SharedIdea> emitted;
    QList<SharedIdea> result;
    if (kept) {
        emitted.append(*kept);
        result.append(*kept);
    }
    for (qsizetype position = 0; position < heads.size(); ++position) {
        const SharedIdea &idea = heads.at(position)->idea;
        const bool shown = std::any_of(emitted.begin(), emitted.end(), [&](const SharedIdea &earlier) {
            return earlier.archived == idea.archived &&
                   (earlier.text == idea.text || earlier.text.normalized(QString::NormalizationForm_D) ==
                                                     idea.text.normalized(QString::NormalizationForm_D));
        });
        if (shown) {
            continue;
        }
        emitted.append(idea);
        SharedIdea derived = idea;
        if (position > 0 || kept) {
            derived.id = heads.at(position)->id;
            if (isIdeaID(derived.id)) {
                continue;
            }
        }
        result.append(derived);
    }
    return result;
}

} // namespace

QList<SharedIdea> IdeaSyncJournal::projection() const {
    if (!m_projection) {
        m_projection = derive({});
    }
    return *m_projection;
}

QList<SharedIdea> IdeaSyncJournal::projectionKeeping(const QList<SharedIdea> &kept) const {
    QHash<QUuid, SharedIdea> byID;
    for (const SharedIdea &idea : kept) {
        byID.insert(idea.id, idea);
    }
    return derive(byID);
}

QList<SharedIdea> IdeaSyncJournal::derive(const QHash<QUuid, SharedIdea> &kept) const {
    QList<SharedIdea> result;
    result.reserve(m_byIdea.size());
    const auto isIdeaID = [this](const QUuid &id) { return m_byIdea.contains(id); };
    for (auto it = m_byIdea.constBegin(); it != m_byIdea.constEnd(); ++it) {
        const QList<const IdeaRevision *> heads = headsOf(it.key(), {});
        // Only a state the journal holds as a head is kept: anything else the
        // store shows is a local change still to be staged.
        const auto keep = kept.constFind(it.key());
        const bool keptHead = keep != kept.constEnd() &&
                              std::any_of(heads.begin(), heads.end(),
                                          [&](const IdeaRevision *head) { return head->idea == *keep; });
        result.append(emitHeads(heads, isIdeaID, keptHead ? &*keep : nullptr));
    }
    std::sort(result.begin(), result.end(),
              [](const SharedIdea &a, const SharedIdea &b) { return idLess(a.id, b.id); });
    return result;
}

std::optional<SharedIdea> IdeaSyncJournal::projectedIdea(const QUuid &id, const Staged &staged) const {
    const auto isIdeaID = [&](const QUuid &candidate) {
        return m_byIdea.contains(candidate) || staged.latest.contains(candidate);
    };
    if (isIdeaID(id)) {
        // The idea's own first head; copies never carry an idea's id.
        return emitHeads(headsOf(id, staged), isIdeaID).constFirst();
    }
    const auto revision = m_index.constFind(id);
    if (revision == m_index.constEnd()) {
        return std::nullopt;
    }
    for (const SharedIdea &idea : emitHeads(headsOf(m_revisions.at(*revision).idea.id, staged), isIdeaID)) {
        if (idea.id == id) {
            return idea;
        }
    }
    return std::nullopt;
}

const SharedIdea *IdeaSyncJournal::shownState(const QUuid &ideaID) const {
    if (const auto applied = m_appliedStates.constFind(ideaID); applied != m_appliedStates.constEnd()) {
        return &*applied;
    }
    if (const auto last = m_appliedByID.constFind(ideaID); last != m_appliedByID.constEnd()) {
        return &*last;
    }
    return nullptr;
}

QList<QUuid> IdeaSyncJournal::revisionsShowing(const SharedIdea &idea) const {
    const auto positions = m_byIdea.constFind(idea.id);
    if (positions == m_byIdea.constEnd()) {
        return {};
    }
    QList<QUuid> result;
    // The projected state is the first head's, and showing it shows every head:
    // the others are copies beside it or the same text.
    const QList<const IdeaRevision *> heads = headsOf(idea.id, {});
    if (!heads.isEmpty() && heads.constFirst()->idea == idea) {
        for (const IdeaRevision *head : heads) {
            result.append(head->id);
        }
        return result;
    }
    for (const qsizetype position : *positions) {
        if (m_revisions.at(position).idea == idea) {
            result.append(m_revisions.at(position).id);
        }
    }
    return result;
}

std::expected<void, IdeaSyncError> IdeaSyncJournal::stageLocalChanges(const QList<SharedIdea> &ideas) {
    if (m_stagedGeneration == m_generation && ideas == m_lastStaged) {
        return {};
    }
    // Revisions staged so far in this call; the journal gets them in one merge,
    // and the ones before a failure are kept.
    Staged staged;
    QList<IdeaRevision> batch;
    std::optional<IdeaSyncError> failure;
    for (const SharedIdea &idea : ideas) {
        if (const SharedIdea *shown = shownState(idea.id); shown && *shown == idea) {
            continue;
        }
        if (projectedIdea(idea.id, staged) == idea) {
            continue;
        }
        if (!hasUsableContent(idea)) {
            failure = IdeaSyncError::invalidRevision;
            break;
        }
        // The change supersedes what the store showed, and only that: an edit
        // from elsewhere that the store refused stays a head beside it.
        IdeaRevision revision{m_newRevisionID(), m_deviceID, {}, idea};
        if (const auto pending = staged.latest.constFind(idea.id); pending != staged.latest.constEnd()) {
            revision.parents = {pending->id};
        } else if (const auto applied = m_appliedRevisions.constFind(idea.id);
                   applied != m_appliedRevisions.constEnd() && !applied->isEmpty()) {
            revision.parents = *applied;
        } else {
            for (const IdeaRevision *head : headsOf(idea.id, staged)) {
                revision.parents.append(head->id);
            }
        }
        for (const QUuid &parent : revision.parents) {
            staged.parents.insert(parent);
        }
        staged.latest.insert(idea.id, revision);
        batch.append(revision);
    }
    if (auto merged = merge(batch); !merged) {
        return merged;
    }
    // The store shows what was just recorded.
    for (const IdeaRevision &revision : std::as_const(staged.latest)) {
        m_appliedRevisions.insert(revision.idea.id, {revision.id});
        m_appliedStates.insert(revision.idea.id, revision.idea);
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    m_lastStaged = ideas;
    m_stagedGeneration = m_generation;
    return {};
}

void IdeaSyncJournal::acknowledgeApplied(const QList<SharedIdea> &ideas, const QSet<QUuid> &leftOut) {
    QList<SharedIdea> list;
    if (leftOut.isEmpty()) {
        list = ideas;
    } else {
        list.reserve(ideas.size());
        for (const SharedIdea &idea : ideas) {
            if (!leftOut.contains(idea.id)) {
                list.append(idea);
            } else if (const auto last = m_appliedByID.constFind(idea.id); last != m_appliedByID.constEnd()) {
                list.append(*last);
            }
        }
    }
    const bool sameIdeas = list == m_lastApplied;
    if (sameIdeas && m_revisions.size() == m_acknowledgedRevisionCount && leftOut == m_acknowledgedLeftOut) {
        return;
    }
    m_acknowledgedRevisionCount = m_revisions.size();
    m_acknowledgedLeftOut = leftOut;
    QHash<QUuid, QList<QUuid>> applied;
    for (const QUuid &id : leftOut) {
        if (const auto kept = m_appliedRevisions.constFind(id); kept != m_appliedRevisions.constEnd()) {
            applied.insert(id, *kept);
        }
    }
    for (const SharedIdea &idea : list) {
        if (applied.contains(idea.id)) {
            continue;
        }
        if (QList<QUuid> revisions = revisionsShowing(idea); !revisions.isEmpty()) {
            applied.insert(idea.id, std::move(revisions));
        }
    }
    if (sameIdeas && applied == m_appliedRevisions) {
        return;
    }
    replaceLastApplied(std::move(list));
    setAppliedRevisions(std::move(applied));
    ++m_generation;
}

void IdeaSyncJournal::setAppliedRevisions(QHash<QUuid, QList<QUuid>> applied) {
    m_appliedRevisions = std::move(applied);
    m_appliedStates.clear();
    m_appliedStates.reserve(m_appliedRevisions.size());
    for (auto it = m_appliedRevisions.constBegin(); it != m_appliedRevisions.constEnd(); ++it) {
        if (!it->isEmpty()) {
            m_appliedStates.insert(it.key(), m_revisions.at(m_index.value(it->constFirst())).idea);
        }
    }
}

void IdeaSyncJournal::replaceLastApplied(QList<SharedIdea> ideas) {
    m_lastApplied = std::move(ideas);
    m_appliedByID.clear();
    m_appliedByID.reserve(m_lastApplied.size());
    for (const SharedIdea &idea : std::as_const(m_lastApplied)) {
        m_appliedByID.insert(idea.id, idea);
    }
}

std::expected<void, IdeaSyncError> IdeaSyncJournal::bindAccount(const QString &accountID) {
    if (accountID.isEmpty() || (m_accountID && *m_accountID != accountID)) {
        return std::unexpected(IdeaSyncError::accountChanged);
    }
    if (!m_accountID) {
        m_accountID = accountID;
        ++m_generation;
    }
    return {};
}

QByteArray IdeaSyncJournal::toJsonBytes() const {
    QByteArray out;
    out.reserve(m_revisions.size() * 360 + m_lastApplied.size() * 200 + 128);
    out.append("{\"version\":");
    out.append(QByteArray::number(m_version));
    out.append(",\"deviceID\":");
    SyncJsonWriter::appendUuid(out, m_deviceID);
    out.append(",\"revisions\":[");
    for (qsizetype i = 0; i < m_revisions.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        SyncJsonWriter::appendRevision(out, m_revisions.at(i));
    }
    out.append("],\"lastApplied\":[");
    for (qsizetype i = 0; i < m_lastApplied.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        SyncJsonWriter::appendIdea(out, m_lastApplied.at(i));
    }
    out.append("],\"appliedRevisions\":[");
    QList<QUuid> applied;
    for (const QList<QUuid> &revisions : m_appliedRevisions) {
        applied.append(revisions);
    }
    std::sort(applied.begin(), applied.end(), idLess);
    for (qsizetype i = 0; i < applied.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        SyncJsonWriter::appendUuid(out, applied.at(i));
    }
    out.append(']');
    if (m_accountID) {
        out.append(",\"accountID\":");
        JsonWriter::appendString(out, *m_accountID);
    }
    out.append('}');
    return out;
}

std::expected<IdeaSyncJournal, IdeaSyncJournal::LoadFailure>
IdeaSyncJournal::fromJsonBytes(const QByteArray &bytes) {
    const auto malformed = std::unexpected(LoadFailure{});
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return malformed;
    }
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue deviceID = object.value(QStringLiteral("deviceID"));
    const QJsonValue revisions = object.value(QStringLiteral("revisions"));
    const QJsonValue lastApplied = object.value(QStringLiteral("lastApplied"));
    const QJsonValue accountID = object.value(QStringLiteral("accountID"));
    // Absent in files written before it was kept; then it is worked out from lastApplied.
    const QJsonValue appliedRevisions = object.value(QStringLiteral("appliedRevisions"));
    if (!version.isDouble() || !deviceID.isString() || !revisions.isArray() || !lastApplied.isArray() ||
        !(accountID.isUndefined() || accountID.isString()) ||
        !(appliedRevisions.isUndefined() || appliedRevisions.isArray())) {
        return malformed;
    }
    const auto device = Uuid::parse(deviceID.toString());
    if (!device) {
        return malformed;
    }
    QList<IdeaRevision> decodedRevisions;
    for (const QJsonValue &value : revisions.toArray()) {
        const auto revision = value.isObject() ? IdeaRevision::fromJson(value.toObject()) : std::nullopt;
        if (!revision) {
            return malformed;
        }
        decodedRevisions.append(*revision);
    }
    QList<SharedIdea> decodedApplied;
    for (const QJsonValue &value : lastApplied.toArray()) {
        const auto idea = value.isObject() ? SharedIdea::fromJson(value.toObject()) : std::nullopt;
        if (!idea) {
            return malformed;
        }
        decodedApplied.append(*idea);
    }
    std::optional<QList<QUuid>> decodedAppliedRevisions;
    if (appliedRevisions.isArray()) {
        decodedAppliedRevisions.emplace();
        for (const QJsonValue &value : appliedRevisions.toArray()) {
            const auto id = value.isString() ? Uuid::parse(value.toString()) : std::nullopt;
            if (!id) {
                return malformed;
            }
            decodedAppliedRevisions->append(*id);
        }
    }
    if (version.toDouble() != 1.0) {
        return std::unexpected(LoadFailure{IdeaSyncError::unsupportedJournal});
    }
    IdeaSyncJournal journal(*device);
    if (auto merged = journal.merge(decodedRevisions); !merged) {
        return std::unexpected(LoadFailure{merged.error()});
    }
    QSet<QUuid> appliedIDs;
    for (const SharedIdea &idea : decodedApplied) {
        if (appliedIDs.contains(idea.id)) {
            return std::unexpected(LoadFailure{IdeaSyncError::invalidRevision});
        }
        appliedIDs.insert(idea.id);
    }
    if (!decodedAppliedRevisions) {
        journal.acknowledgeApplied(decodedApplied);
    } else {
        journal.replaceLastApplied(std::move(decodedApplied));
        QHash<QUuid, QList<QUuid>> byIdea;
        for (const QUuid &id : std::as_const(*decodedAppliedRevisions)) {
            const auto position = journal.m_index.constFind(id);
            if (position == journal.m_index.constEnd()) {
                return std::unexpected(LoadFailure{IdeaSyncError::invalidRevision});
            }
            QList<QUuid> &ofIdea = byIdea[journal.m_revisions.at(*position).idea.id];
            if (!ofIdea.contains(id)) {
                ofIdea.append(id);
            }
        }
        for (QList<QUuid> &ofIdea : byIdea) {
            std::sort(ofIdea.begin(), ofIdea.end(), idLess);
        }
        journal.setAppliedRevisions(std::move(byIdea));
    }
    if (accountID.isString()) {
        if (accountID.toString().isEmpty()) {
            return std::unexpected(LoadFailure{IdeaSyncError::accountChanged});
        }
        journal.m_accountID = accountID.toString();
    }
    return journal;
}
