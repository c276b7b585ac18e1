#pragma once

#include "sync/idea_revision.h"
#include "sync/shared_idea.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

// Every revision known here, the idea list last handed to the store, and the
// account the journal belongs to. Revisions are only ever added; an idea with
// several current revisions (heads) shows its extra heads as conflict copies.
class IdeaSyncJournal {
public:
    explicit IdeaSyncJournal(const QUuid &deviceID);

    // In id order, no id twice.
    const QList<IdeaRevision> &revisions() const { return m_revisions; }
    // Grows with every change, so a writer can tell whether there is anything new.
    quint64 generation() const { return m_generation; }

    // Adds the batch after checking it whole: texts, dates, parents that exist,
    // belong to the same idea and form no cycle; a known id must come with the
    // same content. All or nothing.
    std::expected<void, IdeaSyncError> merge(const QList<IdeaRevision> &batch);
    // The ideas the revisions describe, one per id, in id order.
    QList<SharedIdea> projection() const;
    // The projection as this machine's store can show it when it keeps the
    // given ideas as they are (protected local ideas): a kept idea whose state
    // is one of its heads stays under its id, and its heads that differ from it
    // become the copies, so no text is shown twice and none is left out.
    QList<SharedIdea> projectionKeeping(const QList<SharedIdea> &kept) const;
    // Records every given idea that differs from what the store was known to
    // show and from what the journal says now as a new revision over the
    // revisions the store showed for it, so an edit the store never showed stays
    // a head of its own. Stops at the first idea that cannot be recorded; those
    // before it stay recorded.
    std::expected<void, IdeaSyncError> stageLocalChanges(const QList<SharedIdea> &ideas);
    // The store now shows these ideas, except the ones left out (refused by the
    // store), which keep what was last applied for them.
    void acknowledgeApplied(const QList<SharedIdea> &ideas, const QSet<QUuid> &leftOut = {});
    // Binds the journal to the account for good; another account is refused.
    std::expected<void, IdeaSyncError> bindAccount(const QString &accountID);
    // Makes the id of each revision staged here; a fresh random id by default.
    void setRevisionIDSource(std::function<QUuid()> source) { m_newRevisionID = std::move(source); }

    // The file's content (compact JSON) and its strict reading, which rebuilds
    // the journal through merge() instead of trusting the stored order.
    QByteArray toJsonBytes() const;
    struct LoadFailure {
        // Set when the content was readable JSON of the right shape.
        std::optional<IdeaSyncError> syncError;
    };
    static std::expected<IdeaSyncJournal, LoadFailure> fromJsonBytes(const QByteArray &bytes);

private:
    // Revisions staged in one stageLocalChanges() call, not merged yet: the
    // latest of each idea and every id they name as a parent.
    struct Staged {
        QHash<QUuid, IdeaRevision> latest;
        QSet<QUuid> parents;
    };

    void reindex();
    void replaceLastApplied(QList<SharedIdea> ideas);
    void setAppliedRevisions(QHash<QUuid, QList<QUuid>> applied);
    QList<SharedIdea> derive(const QHash<QUuid, SharedIdea> &kept) const;
    std::optional<SharedIdea> projectedIdea(const QUuid &id, const Staged &staged) const;
    // The revisions of the idea that no revision of it (nor one staged) supersedes, in id order.
    QList<const IdeaRevision *> headsOf(const QUuid &ideaID, const Staged &staged) const;
    // The state the store is known to show for the idea, if the journal knows it.
    const SharedIdea *shownState(const QUuid &ideaID) const;
    // The revisions an applied idea stands for: all heads when it is the
    // projected state, else the revisions holding exactly that state.
    QList<QUuid> revisionsShowing(const SharedIdea &idea) const;

    int m_version = 1;
    QUuid m_deviceID;
    QList<IdeaRevision> m_revisions;
    QList<SharedIdea> m_lastApplied;
    // By idea id, the revisions whose state the store shows for the idea, in id
    // order: what a local change of it supersedes. None when the journal cannot
    // tell; a change then supersedes every head.
    QHash<QUuid, QList<QUuid>> m_appliedRevisions;
    // By idea id, the state of the first of its applied revisions: what
    // shownState() reads for every local idea on every staging.
    QHash<QUuid, SharedIdea> m_appliedStates;
    std::function<QUuid()> m_newRevisionID;
    // The last list staged without error and the generation it left: the same
    // list over the same journal stages nothing again.
    QList<SharedIdea> m_lastStaged;
    std::optional<quint64> m_stagedGeneration;
    // What the last acknowledgement saw: with the same revisions (they only
    // grow) and the same ideas left out, it would work out the same records.
    qsizetype m_acknowledgedRevisionCount = -1;
    QSet<QUuid> m_acknowledgedLeftOut;
    std::optional<QString> m_accountID;
    quint64 m_generation = 0;

    // Derived from m_revisions: position of each id, each idea's revisions (in
    // id order) and every id some revision names as a parent.
    QHash<QUuid, qsizetype> m_index;
    QHash<QUuid, QList<qsizetype>> m_byIdea;
    QSet<QUuid> m_parentIDs;
    // The projection of the current revisions, and lastApplied by id: both
    // read on every pass and changed only when the journal changes.
    mutable std::optional<QList<SharedIdea>> m_projection;
    QHash<QUuid, SharedIdea> m_appliedByID;
};
