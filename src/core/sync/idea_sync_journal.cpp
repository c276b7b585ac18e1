#include "sync/idea_sync_journal.h"

#include "codex/json_writer.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "sync/settled_revision.h"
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

bool byID(const SharedIdea &a, const SharedIdea &b) {
    return idLess(a.id, b.id);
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
    m_decidedContents.reset();
    m_projection.reset();
    m_projectionByID.reset();
    m_settlements.reset();
    m_index.clear();
    m_byIdea.clear();
    m_parentIDs.clear();
    m_forked.clear();
    m_index.reserve(m_revisions.size());
    for (qsizetype i = 0; i < m_revisions.size(); ++i) {
        const IdeaRevision &revision = m_revisions.at(i);
        m_index.insert(revision.id, i);
        m_byIdea[revision.idea.id].append(i);
        for (const QUuid &parent : revision.parents) {
            m_parentIDs.insert(parent);
        }
    }
    for (auto it = m_byIdea.constBegin(); it != m_byIdea.constEnd(); ++it) {
        int heads = 0;
        for (const qsizetype position : *it) {
            if (!m_parentIDs.contains(m_revisions.at(position).id) && ++heads > 1) {
                m_forked.insert(it.key());
                break;
            }
        }
    }
}

QList<const IdeaRevision *> IdeaSyncJournal::headsOf(const QUuid &ideaID) const {
    QList<const IdeaRevision *> result;
    const auto positions = m_byIdea.constFind(ideaID);
    if (positions == m_byIdea.constEnd()) {
        return result;
    }
    for (const qsizetype position : *positions) {
        const IdeaRevision &revision = m_revisions.at(position);
        if (!m_parentIDs.contains(revision.id)) {
            result.append(&revision);
        }
    }
    return result;
}

QList<QUuid> IdeaSyncJournal::headIDs(const QUuid &ideaID) const {
    QList<QUuid> ids;
    for (const IdeaRevision *head : headsOf(ideaID)) {
        ids.append(head->id);
    }
    return ids;
}

bool IdeaSyncJournal::shownUnderItsRevisionID(const IdeaRevision &head) const {
    // Copies used to be shown under the head's revision id.
    return m_byIdea.contains(head.id) || m_appliedByID.contains(head.id);
}

QList<SharedIdea> IdeaSyncJournal::projection() const {
    if (!m_projection) {
        QList<SharedIdea> result;
        result.reserve(m_byIdea.size());
        for (auto it = m_byIdea.constBegin(); it != m_byIdea.constEnd(); ++it) {
            if (!m_forked.contains(it.key())) {
                result.append(headsOf(it.key()).constFirst()->idea);
                continue;
            }
            const Settlement settlement = settle(headsOf(it.key()));
            result.append(settlement.kept->idea);
            result.last().id = it.key();
            QSet<QUuid> shown;
            for (const Moved &moved : settlement.others) {
                if (m_byIdea.contains(moved.copy) || shown.contains(moved.copy)) {
                    continue;
                }
                shown.insert(moved.copy);
                SharedIdea idea = moved.head->idea;
                idea.id = moved.copy;
                result.append(idea);
            }
        }
        std::sort(result.begin(), result.end(), byID);
        m_projection = std::move(result);
    }
    return *m_projection;
}

const QHash<QUuid, SharedIdea> &IdeaSyncJournal::projectionByID() const {
    if (!m_projectionByID) {
        QHash<QUuid, SharedIdea> byIDs;
        const QList<SharedIdea> ideas = projection();
        byIDs.reserve(ideas.size());
        for (const SharedIdea &idea : ideas) {
            byIDs.insert(idea.id, idea);
        }
        m_projectionByID = std::move(byIDs);
    }
    return *m_projectionByID;
}

bool IdeaSyncJournal::decidedIdea(const QUuid &ideaID) const {
    const QList<const IdeaRevision *> heads = headsOf(ideaID);
    return !heads.isEmpty() && isDecided(*settle(heads).kept);
}

bool IdeaSyncJournal::isDecided(const IdeaRevision &revision) const {
    const auto parentStaysDecided = [&](const QUuid &id) {
        const IdeaRevision &parent = this->revision(id);
        return parent.idea.sameText(revision.idea) && isDecided(parent);
    };
    switch (kindOf(revision)) {
    case RevisionKind::decision:
        return true;
    case RevisionKind::resolution:
        // Settling a decision's idea keeps the decision when its text stays: an
        // archive or restore of the decided text made beside the decision goes
        // with it, as one made over it does.
        return std::any_of(revision.parents.begin(), revision.parents.end(), parentStaysDecided);
    case RevisionKind::edit:
        // A change of dates alone (an idea queued where the other machine's
        // decided text is shown), or an archive or restore of the decided
        // text, leaves it decided.
        return !revision.parents.isEmpty() &&
               std::all_of(revision.parents.begin(), revision.parents.end(), [&](const QUuid &id) {
                   const IdeaRevision &parent = this->revision(id);
                   return parent.idea.sameText(revision.idea) && isDecided(parent);
               });
    }
    return false;
}

IdeaSyncJournal::Refusal IdeaSyncJournal::publishDecision(const SharedIdea &kept) {
    const QList<const IdeaRevision *> heads = headsOf(kept.id);
    if (heads.isEmpty()) {
        return Refusal::keptHere;
    }
    const Settlement settlement = settle(heads);
    if (isDecided(*settlement.kept)) {
        // Another machine decided the idea: this machine's text stays under it
        // here alone. The other machines see it in a copy, which this machine
        // shows the decided text in (see viewKeeping), so no idea is only ever
        // shown here and left behind in the store once the view moves on.
        const QList<SharedIdea> ideas = projection();
        // Shown apart archived or not: the view shows the decided text there.
        const bool shownApart = std::any_of(ideas.begin(), ideas.end(), [&](const SharedIdea &idea) {
            return idea.id != kept.id && idea.sameText(kept);
        });
        if (!shownApart && !settlement.kept->idea.sameContent(kept)) {
            // Its copy id may name the copy its text went to before, edited
            // since: then an id derived from that, alike on every machine.
            QUuid copy = SettledRevision::copyID(kept.id, kept);
            while (m_byIdea.contains(copy)) {
                copy = SettledRevision::nextCopyID(copy, kept);
            }
            (void)merge({SettledRevision::copyRoot(copy, IdeaRevision{{}, {}, {}, kept})});
        }
        return Refusal::keptHere;
    }
    QList<IdeaRevision> batch{SettledRevision::decision(kept, headIDs(kept.id))};
    // The decision supersedes every head: the contents settling moves apart go
    // to their copies first, as settling the idea would have put them (a
    // decision made this pass may have forked it since it was settled).
    for (const Moved &moved : settlement.others) {
        batch.append(copyRevisions(moved, batch));
    }
    const SharedIdea &refused = settlement.kept->idea;
    std::optional<SharedIdea> repeat;
    std::optional<SharedIdea> textRepeat;
    bool refusedShown = false;
    for (const SharedIdea &idea : projection()) {
        if (idea.id == kept.id) {
            continue;
        }
        // An idea another machine decided shows what that machine keeps: taking
        // its content away would only be answered by a decision again.
        if (!repeat && idea.sameContent(kept) && !decidedIdea(idea.id)) {
            repeat = idea;
        }
        // One showing the kept text archived or restored repeats it too, once
        // either is archived or restored like the other.
        if (!textRepeat && idea.sameText(kept) && !decidedIdea(idea.id)) {
            textRepeat = idea;
        }
        refusedShown = refusedShown || idea.sameContent(refused);
    }
    if (!repeat) {
        repeat = textRepeat;
    }
    if (repeat) {
        // Another idea shows the kept content already and would repeat the idea
        // now: it takes the refused content instead, unless that is shown too.
        if (!refusedShown) {
            SharedIdea swapped = refused;
            swapped.id = repeat->id;
            batch.append(SettledRevision::swap(swapped, headIDs(repeat->id)));
        } else if (!kept.archived) {
            batch.append(SettledRevision::archive(*repeat, headIDs(repeat->id)));
        }
    } else if (!refusedShown) {
        // The refused content goes on in the copy its branch starts: the
        // decision's line holds the newest revisions with the kept content.
        const IdeaRevision &decision = batch.constFirst();
        QSet<QUuid> decidedLine{decision.id};
        for (const QUuid &id : lineParents(decision)) {
            decidedLine.unite(lineOf(revision(id)));
        }
        const QSet<QUuid> refusedLine = lineOf(*settlement.kept);
        Moved moved{settlement.kept, {}, settlement.kept};
        if (shownUnderItsRevisionID(*settlement.kept)) {
            moved.copy = settlement.kept->id;
        } else {
            const QSet<QUuid> common = refusedLine & decidedLine;
            const Branch branch = branchApart(*settlement.kept, refusedLine, common);
            moved = homeOf(*settlement.kept, branch.key, *branch.start, refusedLine - common);
        }
        batch.append(copyRevisions(moved, batch));
    }
    (void)merge(batch);
    return Refusal::published;
}

QList<SharedIdea> IdeaSyncJournal::viewKeeping(const QList<SharedIdea> &kept) const {
    const QHash<QUuid, SharedIdea> &journal = projectionByID();
    // The view is the journal under one exchange of ids: each shown id shows
    // one journal idea, and a kept idea shows the one that holds its text (the
    // copy another machine's decision made of it), which shows the kept idea's
    // journal content in exchange. Each machine then shows its own text under
    // the idea and the other's beside it, under the same ids, and every change
    // of a shown idea belongs to the journal idea it shows (see heldInPlaceOf).
    // Null: a kept text no journal idea holds.
    QHash<QUuid, QUuid> shows;
    const auto source = [&](const QUuid &id) { return shows.value(id, id); };
    QHash<QUuid, SharedIdea> keptByID;
    for (const SharedIdea &state : kept) {
        if (journal.contains(state.id)) {
            keptByID.insert(state.id, state);
        }
    }
    for (const SharedIdea &state : kept) {
        if (!journal.contains(state.id)) {
            continue;
        }
        const QUuid here = source(state.id);
        if (!here.isNull() && journal.value(here).sameText(state)) {
            continue;
        }
        // The shown idea whose journal idea holds the kept text, alike first
        // (archived or not as kept), then archived or restored; not one that a
        // kept idea shows its own text in already.
        QList<QUuid> ids = journal.keys();
        for (auto it = shows.cbegin(); it != shows.cend(); ++it) {
            if (!journal.contains(it.key())) {
                ids.append(it.key());
            }
        }
        std::sort(ids.begin(), ids.end(), idLess);
        std::optional<QUuid> holder;
        for (const bool alike : {true, false}) {
            for (const QUuid &id : std::as_const(ids)) {
                const QUuid there = source(id);
                if (id == state.id || there.isNull() ||
                    (keptByID.contains(id) && journal.value(there).sameText(keptByID.value(id)))) {
                    continue;
                }
                const SharedIdea &held = journal.value(there);
                if (alike ? held.sameContent(state) : held.sameText(state)) {
                    holder = id;
                    break;
                }
            }
            if (holder) {
                break;
            }
        }
        if (holder) {
            shows.insert(state.id, source(*holder));
            shows.insert(*holder, here);
            continue;
        }
        shows.insert(state.id, QUuid());
        if (here.isNull()) {
            continue;
        }
        // No idea holds the kept text: the journal content goes beside it,
        // unless another idea shows it already, under its copy id (or one
        // derived from that while taken), alike on every machine that keeps it.
        const SharedIdea &refused = journal.value(here);
        const bool shownElsewhere = std::any_of(ids.cbegin(), ids.cend(), [&](const QUuid &id) {
            const QUuid there = source(id);
            return id != state.id && !there.isNull() && journal.value(there).sameContent(refused);
        });
        if (shownElsewhere) {
            continue;
        }
        QUuid copy = SettledRevision::copyID(state.id, refused);
        while (journal.contains(copy) || shows.contains(copy)) {
            copy = SettledRevision::nextCopyID(copy, refused);
        }
        shows.insert(copy, here);
    }
    QHash<QUuid, SharedIdea> view = journal;
    for (auto it = shows.cbegin(); it != shows.cend(); ++it) {
        if (keptByID.contains(it.key())) {
            // Its own text, archived or not as the idea that holds it says: an
            // archive of it on any machine, or here, is recorded there.
            SharedIdea state = keptByID.value(it.key());
            if (!it->isNull()) {
                state.archived = journal.value(*it).archived;
            }
            view.insert(it.key(), state);
        } else {
            SharedIdea shown = journal.value(*it);
            shown.id = it.key();
            view.insert(it.key(), shown);
        }
    }
    QList<SharedIdea> result = view.values();
    std::sort(result.begin(), result.end(), byID);
    return result;
}

bool IdeaSyncJournal::showsRecordedState(const SharedIdea &idea) const {
    const auto applied = m_appliedRevisions.constFind(idea.id);
    if (applied == m_appliedRevisions.constEnd()) {
        return false;
    }
    return std::any_of(applied->begin(), applied->end(), [&](const QUuid &id) {
        const auto known = m_index.constFind(id);
        return known != m_index.constEnd() && m_revisions.at(*known).idea == idea;
    });
}

std::optional<QUuid> IdeaSyncJournal::heldInPlaceOf(const SharedIdea &idea) const {
    const auto shown = m_appliedByID.constFind(idea.id);
    if (shown == m_appliedByID.constEnd()) {
        return std::nullopt;
    }
    // A text this idea held once is its own, unless the journal shows another
    // text there: then the store shows a text kept here in place of it.
    const auto journal = projectionByID().constFind(idea.id);
    const bool keptInPlace = journal != projectionByID().constEnd() && !journal->sameText(*shown);
    if (const auto positions = m_byIdea.constFind(idea.id);
        !keptInPlace && positions != m_byIdea.constEnd()) {
        for (const qsizetype position : *positions) {
            if (m_revisions.at(position).idea.sameContent(*shown)) {
                return std::nullopt;
            }
        }
    }
    // The idea that holds it, where the store was given something else.
    std::optional<QUuid> source;
    const QHash<QUuid, SharedIdea> &projection = projectionByID();
    for (auto it = projection.cbegin(); it != projection.cend(); ++it) {
        if (it.key() == idea.id || !it->sameContent(*shown)) {
            continue;
        }
        const auto there = m_appliedByID.constFind(it.key());
        if (there != m_appliedByID.constEnd() && !there->sameContent(*it) &&
            (!source || idLess(it.key(), *source))) {
            source = it.key();
        }
    }
    return source;
}

QSet<QUuid> IdeaSyncJournal::reachedFrom(QList<QUuid> pending) const {
    QSet<QUuid> reached;
    while (!pending.isEmpty()) {
        const QUuid id = pending.takeLast();
        if (!reached.contains(id)) {
            reached.insert(id);
            pending.append(revision(id).parents);
        }
    }
    return reached;
}

QList<QUuid> IdeaSyncJournal::newestOf(const QList<QUuid> &ids) const {
    QList<QUuid> parents;
    for (const QUuid &id : ids) {
        parents.append(revision(id).parents);
    }
    const QSet<QUuid> older = reachedFrom(parents);
    QList<QUuid> newest;
    for (const QUuid &id : ids) {
        if (!older.contains(id)) {
            newest.append(id);
        }
    }
    return newest;
}

IdeaSyncJournal::TypedOverPlace IdeaSyncJournal::typedOverPlace(const SharedIdea &idea,
                                                                const QString &over) const {
    using Kind = TypedOverPlace::Kind;
    const auto applied = m_appliedRevisions.constFind(idea.id);
    if (applied == m_appliedRevisions.constEnd()) {
        return {};
    }
    SharedIdea typedOver = idea;
    typedOver.text = over;
    // Everything the store showed of the idea.
    QList<QUuid> shown;
    for (const QUuid &id : *applied) {
        if (const auto known = m_index.constFind(id);
            known != m_index.constEnd() && m_revisions.at(*known).idea.id == idea.id) {
            if (m_revisions.at(*known).idea.sameText(typedOver)) {
                return {}; // the store still showed the text typed over
            }
            shown.append(id);
        }
    }
    const QSet<QUuid> history = reachedFrom(shown);
    QList<QUuid> held;
    for (const QUuid &id : history) {
        if (revision(id).idea.sameText(typedOver)) {
            held.append(id);
        }
    }
    if (held.isEmpty()) {
        return shown.isEmpty() ? TypedOverPlace{} : TypedOverPlace{Kind::apart, {}};
    }
    // An edit staged here that went on from a revision holding that text, which
    // did not come back after it, is this typing's earlier save: the typing was
    // recorded over that text already and goes on from what the store shows now.
    // Any such revision counts, not only the newest: another machine's change of
    // that text, merged since, must not make the earlier save look unrecorded.
    const QSet<QUuid> heldSet(held.cbegin(), held.cend());
    QSet<QUuid> heldHistory;
    for (const QUuid &id : std::as_const(held)) {
        heldHistory.unite(historyOf(revision(id)));
    }
    for (const QUuid &id : std::as_const(history)) {
        const IdeaRevision &shown = revision(id);
        if (!heldSet.contains(id) && !heldHistory.contains(id) && shown.deviceID == m_deviceID &&
            kindOf(shown) == RevisionKind::edit && historyOf(shown).intersects(heldSet)) {
            return {};
        }
    }
    held = newestOf(held);
    std::sort(held.begin(), held.end(), idLess);
    return {Kind::overHeld, held};
}

QUuid IdeaSyncJournal::freeCopyID(const QUuid &ideaID, const SharedIdea &content) const {
    QUuid id = SettledRevision::copyID(ideaID, content);
    while (m_byIdea.contains(id) || projectionByID().contains(id)) {
        id = SettledRevision::nextCopyID(id, content);
    }
    return id;
}

std::expected<void, IdeaSyncError>
IdeaSyncJournal::stageLocalChanges(const QList<SharedIdea> &ideas, const QHash<QUuid, QString> &editedOver) {
    if (m_stagedGeneration == m_generation && ideas == m_lastStaged) {
        return {};
    }
    QList<IdeaRevision> batch;
    QList<SharedIdea> shownMoved;
    QSet<QUuid> recordedElsewhere;
    // The journal ideas this call records a change in. A shown idea whose change
    // went to another journal idea leaves its own journal idea free for the
    // change of the idea shown in exchange.
    QSet<QUuid> staged;
    std::optional<IdeaSyncError> failure;
    for (const SharedIdea &idea : ideas) {
        if (const auto last = m_appliedByID.constFind(idea.id);
            last != m_appliedByID.constEnd() && *last == idea) {
            continue;
        }
        if (const auto projected = projectionByID().constFind(idea.id);
            projected != projectionByID().constEnd() && *projected == idea) {
            continue;
        }
        if (showsRecordedState(idea)) {
            continue;
        }
        if (!hasUsableContent(idea)) {
            failure = IdeaSyncError::invalidRevision;
            break;
        }
        // A change of a text this machine shows in place of another idea's (its
        // own kept text, or the other machine's beside it): recorded under the
        // idea shown there, it would replace a text the journal holds elsewhere
        // and the other machines would lose it. It is recorded in the idea that
        // holds the text.
        const std::optional<QUuid> source = heldInPlaceOf(idea);
        // An edit of a text another machine keeps goes beside it, as it would
        // when that machine refused it: a new idea of its own, whatever else
        // this pass recorded in the idea that holds that text.
        const bool editOfKept = source && !idea.sameText(m_appliedByID.value(idea.id));
        const auto over = editedOver.constFind(idea.id);
        // Only an edit recorded in its own idea has a place to work out.
        const TypedOverPlace typed =
            source || over == editedOver.constEnd() ? TypedOverPlace{} : typedOverPlace(idea, *over);
        // Typed over a text shown in place of another idea's: recorded over
        // this idea, it would replace a text the user never saw here.
        if (typed.kind == TypedOverPlace::Kind::apart) {
            SharedIdea there = idea;
            there.id = freeCopyID(idea.id, idea);
            batch.append(IdeaRevision{m_newRevisionID(), m_deviceID, {}, there});
            shownMoved.append(idea);
            continue;
        }
        if (source && (editOfKept || !staged.contains(*source))) {
            SharedIdea there = idea;
            there.id = *source;
            QList<QUuid> parents;
            if (editOfKept) {
                there.id = freeCopyID(*source, idea);
            } else {
                parents = headIDs(*source);
                staged.insert(*source);
            }
            batch.append(IdeaRevision{m_newRevisionID(), m_deviceID, parents, there});
            shownMoved.append(idea);
            recordedElsewhere.insert(*source);
            continue;
        }
        if (staged.contains(idea.id)) {
            continue;
        }
        // The change supersedes what the store showed, and only that: an edit
        // from elsewhere that the store never showed stays a head beside it.
        IdeaRevision revision{m_newRevisionID(), m_deviceID, {}, idea};
        if (typed.kind == TypedOverPlace::Kind::overHeld) {
            revision.parents = typed.parents;
        } else if (const auto applied = m_appliedRevisions.constFind(idea.id);
                   applied != m_appliedRevisions.constEnd()) {
            for (const QUuid &id : *applied) {
                if (const auto known = m_index.constFind(id);
                    known != m_index.constEnd() && m_revisions.at(*known).idea.id == idea.id) {
                    revision.parents.append(id);
                }
            }
        }
        if (revision.parents.isEmpty()) {
            revision.parents = headIDs(idea.id);
        }
        staged.insert(idea.id);
        batch.append(revision);
    }
    if (auto merged = merge(batch); !merged) {
        return merged;
    }
    // The store shows what was just recorded.
    for (const IdeaRevision &revision : std::as_const(batch)) {
        if (!recordedElsewhere.contains(revision.idea.id)) {
            m_appliedRevisions.insert(revision.idea.id, {revision.id});
        }
    }
    if (!shownMoved.isEmpty()) {
        // Recorded in another idea: what the store shows stands as what it was
        // given, so it is not recorded again before the next view reaches it.
        QList<SharedIdea> shown = m_lastApplied;
        for (SharedIdea &idea : shown) {
            for (const SharedIdea &moved : std::as_const(shownMoved)) {
                if (idea.id == moved.id) {
                    idea = moved;
                }
            }
        }
        replaceLastApplied(std::move(shown));
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    m_lastStaged = ideas;
    m_stagedGeneration = m_generation;
    return {};
}

std::expected<void, IdeaSyncError> IdeaSyncJournal::stageJoining(const QList<SharedIdea> &ideas,
                                                                 const IdeaSyncJournal &before) {
    QList<IdeaRevision> batch;
    QHash<QUuid, QList<QUuid>> shown;
    std::optional<IdeaSyncError> failure;
    for (const SharedIdea &idea : ideas) {
        // What the store showed of the idea there, and everything it went on
        // from: an edit staged there after the account was lost is not here,
        // but what it was made over may be.
        QSet<QUuid> history;
        QSet<QString> historyContents;
        QList<QUuid> pending = before.m_appliedRevisions.value(idea.id);
        while (!pending.isEmpty()) {
            const QUuid id = pending.takeLast();
            const auto known = before.m_index.constFind(id);
            if (known == before.m_index.constEnd() || history.contains(id)) {
                continue;
            }
            history.insert(id);
            const IdeaRevision &earlier = before.m_revisions.at(*known);
            historyContents.insert(contentKey(earlier.idea));
            pending.append(earlier.parents);
        }
        // The revisions here that are, or hold, one of those states; failing
        // those, the ones holding the store's text. One holding exactly the
        // store's state leaves nothing to record.
        QList<QUuid> matches;
        QList<QUuid> exact;
        QList<QUuid> sameText;
        for (const qsizetype position : m_byIdea.value(idea.id)) {
            const IdeaRevision &here = m_revisions.at(position);
            if (here.idea == idea) {
                exact.append(here.id);
            }
            if (history.contains(here.id) || historyContents.contains(contentKey(here.idea))) {
                matches.append(here.id);
            } else if (here.idea.sameText(idea)) {
                sameText.append(here.id);
            }
        }
        if (!exact.isEmpty()) {
            shown.insert(idea.id, exact);
            continue;
        }
        if (matches.isEmpty()) {
            matches = sameText;
        }
        // Only the newest of them: the ones no other one goes on from.
        const QList<QUuid> base = newestOf(matches);
        if (!base.isEmpty()) {
            shown.insert(idea.id, base);
        }
        if (const auto projected = projectionByID().constFind(idea.id);
            projected != projectionByID().constEnd() && *projected == idea) {
            continue;
        }
        if (!hasUsableContent(idea)) {
            failure = IdeaSyncError::invalidRevision;
            break;
        }
        batch.append(IdeaRevision{m_newRevisionID(), m_deviceID, base, idea});
    }
    if (auto merged = merge(batch); !merged) {
        return merged;
    }
    // The store shows what the journal kept before said, or what was just recorded.
    m_appliedRevisions.insert(shown);
    for (const IdeaRevision &revision : std::as_const(batch)) {
        m_appliedRevisions.insert(revision.idea.id, {revision.id});
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    return {};
}

void IdeaSyncJournal::acknowledgeApplied(const QList<SharedIdea> &ideas, const QSet<QUuid> &leftOut) {
    QList<SharedIdea> list;
    list.reserve(ideas.size());
    for (const SharedIdea &idea : ideas) {
        if (!leftOut.contains(idea.id)) {
            list.append(idea);
        } else if (const auto last = m_appliedByID.constFind(idea.id); last != m_appliedByID.constEnd()) {
            list.append(*last);
        }
    }
    // The same list over the same revisions works out the same records.
    if (list == m_lastApplied && m_acknowledgedGeneration == m_generation) {
        return;
    }
    QHash<QUuid, QList<QUuid>> applied;
    applied.reserve(list.size());
    for (const SharedIdea &idea : std::as_const(list)) {
        if (leftOut.contains(idea.id)) {
            if (const auto kept = m_appliedRevisions.constFind(idea.id);
                kept != m_appliedRevisions.constEnd()) {
                applied.insert(idea.id, *kept);
            }
        } else if (QList<QUuid> revisions = revisionsShowing(idea); !revisions.isEmpty()) {
            applied.insert(idea.id, std::move(revisions));
        }
    }
    if (list == m_lastApplied && applied == m_appliedRevisions) {
        m_acknowledgedGeneration = m_generation;
        return;
    }
    replaceLastApplied(std::move(list));
    setAppliedRevisions(std::move(applied));
    m_acknowledgedGeneration = ++m_generation;
}

QList<QUuid> IdeaSyncJournal::revisionsShowing(const SharedIdea &idea) const {
    // Showing what the journal settles on shows every head.
    if (const auto projected = projectionByID().constFind(idea.id);
        projected != projectionByID().constEnd() && projected->sameContent(idea)) {
        return headIDs(idea.id);
    }
    QList<QUuid> result;
    if (const auto positions = m_byIdea.constFind(idea.id); positions != m_byIdea.constEnd()) {
        for (const qsizetype position : *positions) {
            if (m_revisions.at(position).idea == idea) {
                result.append(m_revisions.at(position).id);
            }
        }
    }
    return result.isEmpty() ? headIDs(idea.id) : result;
}

void IdeaSyncJournal::setAppliedRevisions(QHash<QUuid, QList<QUuid>> applied) {
    m_appliedRevisions = std::move(applied);
}

void IdeaSyncJournal::replaceLastApplied(QList<SharedIdea> ideas) {
    // Where a copy is shown can depend on what was applied (copies made before).
    m_projection.reset();
    m_projectionByID.reset();
    m_settlements.reset();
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
