#pragma once

#include "sync/idea_revision.h"
#include "sync/shared_idea.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// Every revision known here, the idea list last handed to the store, and the
// account the journal belongs to. Revisions are only ever added; an idea with
// several current revisions (heads) shows its extra heads as conflict copies.
class IdeaSyncJournal {
public:
    explicit IdeaSyncJournal(const QUuid &deviceID);

    int version() const { return m_version; }
    QUuid deviceID() const { return m_deviceID; }
    // In id order, no id twice.
    const QList<IdeaRevision> &revisions() const { return m_revisions; }
    const QList<SharedIdea> &lastApplied() const { return m_lastApplied; }
    std::optional<QString> accountID() const { return m_accountID; }
    // Grows with every change, so a writer can tell whether there is anything new.
    quint64 generation() const { return m_generation; }

    // Adds the batch after checking it whole: texts, dates, parents that exist,
    // belong to the same idea and form no cycle; a known id must come with the
    // same content. All or nothing.
    std::expected<void, IdeaSyncError> merge(const QList<IdeaRevision> &batch);
    // The revisions of the idea that no revision of it supersedes, in id order.
    QList<IdeaRevision> heads(const QUuid &ideaID) const;
    // The ideas the revisions describe, one per id, in id order.
    QList<SharedIdea> projection() const;
    // Records every given idea that differs from what was last applied and from
    // what the journal says now as a new revision over the idea's heads. Stops
    // at the first idea that cannot be recorded; those before it stay recorded.
    std::expected<void, IdeaSyncError> stageLocalChanges(const QList<SharedIdea> &ideas);
    void acknowledgeApplied(const QList<SharedIdea> &ideas);
    // Binds the journal to the account for good; another account is refused.
    std::expected<void, IdeaSyncError> bindAccount(const QString &accountID);

    // The file's content (compact JSON) and its strict reading, which rebuilds
    // the journal through merge() instead of trusting the stored order.
    QByteArray toJsonBytes() const;
    struct LoadFailure {
        // Set when the content was readable JSON of the right shape.
        std::optional<IdeaSyncError> syncError;
    };
    static std::expected<IdeaSyncJournal, LoadFailure> fromJsonBytes(const QByteArray &bytes);

private:
    void reindex();
    std::optional<SharedIdea> projectedIdea(const QUuid &id, const QHash<QUuid, IdeaRevision> &staged) const;
    QList<const IdeaRevision *> headsOf(const QUuid &ideaID, const QHash<QUuid, IdeaRevision> &staged) const;
    std::optional<SharedIdea> emittedAs(const QUuid &id, const QList<const IdeaRevision *> &heads) const;

    int m_version = 1;
    QUuid m_deviceID;
    QList<IdeaRevision> m_revisions;
    QList<SharedIdea> m_lastApplied;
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
