#pragma once

#include "sync/idea_revision.h"
#include "sync/shared_idea.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

// Every revision known here, the idea list last handed to the store, and the
// account the journal belongs to. Revisions are only ever added. An idea whose
// current revisions (heads) hold different contents is settled by revisions
// every machine derives alike: the idea keeps one branch, and each other one
// goes on as an idea of its own under an id derived from the idea and the
// content the branch started from, so a copy keeps its id whatever happens to
// the idea afterwards and later edits of its branch follow it there.
class IdeaSyncJournal {
public:
    explicit IdeaSyncJournal(const QUuid &deviceID);

    // In id order, no id twice.
    const QList<IdeaRevision> &revisions() const { return m_revisions; }
    // Grows with every change, so a writer can tell whether there is anything new.
    quint64 generation() const { return m_generation; }
    // None until the first bind.
    const std::optional<QString> &accountID() const { return m_accountID; }

    // Adds the batch after checking it whole: texts, dates, parents that exist,
    // belong to the same idea and form no cycle; a known id must come with the
    // same content. All or nothing.
    std::expected<void, IdeaSyncError> merge(const QList<IdeaRevision> &batch);
    // The ideas the revisions describe, one per id, in id order: each idea with
    // the content it settles on, and each other content of its heads under its
    // copy id unless that copy is an idea already.
    QList<SharedIdea> projection() const;
    // Writes down how every idea with more than one head settles, so the
    // copies become ideas of their own. Returns whether anything was added.
    bool settleConflicts();

    // What a machine does when its store keeps its own state of an idea (one it
    // handed to Codex) against what the journal says.
    //
    // Why decisions cannot answer each other for ever: a decision changes its
    // own idea, and besides it at most one idea no machine decided (taking the
    // refused content, or archived) or a new copy. Settling always keeps a
    // decided branch, no decision takes content from a decided idea, and a
    // machine that would refuse a decided idea keeps its text locally instead
    // of publishing. The one decided branch settling drops is an archive or
    // restore of a decided text that another idea shows already, where a copy
    // or a decision put it: nothing is refused there that is not shown. So a
    // decided idea stays decided until a user changes its text, and after the
    // last change each idea is decided at most once (a change of dates or of
    // the archived flag alone leaves it decided). Two ideas handed to Codex on
    // different machines may then show one text: it was delivered twice.
    //
    // What settling drops, one rule for every idea: a head's content leaves the
    // ideas shown only when a later edit of its own line replaced it (a head
    // holding what another head moved on from, a follow an edit overtook), or
    // when an idea shown once every idea has settled holds that content (its
    // text, where a machine's keeping takes the archive state). Ideas that
    // count on each other to show a content would both drop it: what no idea
    // shows once settled goes on in a copy of the first idea (by id) that set
    // it aside. A decision over an idea forked since it was settled first
    // writes the copies settling moves apart, as settling would. Worked out
    // from the journal alone, this is alike on every machine, and it cannot
    // keep settling from ending: it keeps each idea's settled branch and adds
    // only a new copy of a content no idea shows, from a head that round's
    // resolution supersedes; once written, that copy shows the content and is
    // not made again. It writes no decision, so the argument above holds.
    //
    // How a machine that keeps its own text maps what it shows onto the
    // journal, one rule for every change: its view is the journal under one
    // exchange of ids (viewKeeping). A kept idea shows the journal idea that
    // holds its text, and that idea's id shows the kept idea's journal content
    // in exchange; an idea kept here is never given in exchange, even one that
    // shows the journal's own text. Every change made to a shown idea is
    // recorded in the journal idea it shows (heldInPlaceOf); an edit of a text
    // another machine keeps becomes an idea of its own, as that machine's
    // refusal would make it. The rule only chooses where a change is recorded,
    // so the argument above holds.
    enum class Refusal {
        // Its state went back under the idea's id, the refused content beside it.
        published,
        // The refused content is itself another machine's decision: published
        // again, the two would answer each other for ever, so it stays local.
        keptHere,
    };
    Refusal publishDecision(const SharedIdea &kept);
    // The projection as a machine shows it that keeps these ideas as they are:
    // the journal under one exchange of ids, each kept state under its idea's
    // id, archived as the journal idea holding its text says; a journal content
    // whose kept idea no journal idea holds goes under its copy id.
    QList<SharedIdea> viewKeeping(const QList<SharedIdea> &kept) const;

    // Records every given idea that differs from what the store was known to
    // show and from what the journal says now as a new revision over the
    // revisions the store showed for it, so an edit the store never showed stays
    // a head of its own. `editedOver` names, by idea id, the text a user's edit
    // was typed over where the store's text may have changed under the typing:
    // such an edit goes on from the revisions that held that text, beside what
    // the store was given meanwhile, or goes beside it as an idea of its own
    // where the store showed that text in place of another idea's. Stops at the
    // first idea that cannot be recorded; those before it stay recorded.
    std::expected<void, IdeaSyncError> stageLocalChanges(const QList<SharedIdea> &ideas,
                                                         const QHash<QUuid, QString> &editedOver = {});
    // Stages a joining machine's ideas once this journal holds the account's
    // revisions: each over the revisions here that are (or hold the content of)
    // what the journal it kept before joining says its store last showed, so
    // what it edited since is replaced, not kept beside; an idea with nothing
    // of that here is a first revision. Stops at the first idea that cannot be
    // recorded; those before it stay recorded.
    std::expected<void, IdeaSyncError> stageJoining(const QList<SharedIdea> &ideas,
                                                    const IdeaSyncJournal &before);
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
    // A content the idea does not keep and the copy it goes on in: the copy
    // starts from the content its branch started from and follows the head.
    struct Moved {
        const IdeaRevision *head = nullptr;
        QUuid copy;
        // None when the copy is an idea a decision handed the branch's content.
        const IdeaRevision *start = nullptr;
    };
    // How one idea's heads settle: the head whose content the idea keeps and
    // where each other content goes.
    struct Settlement {
        const IdeaRevision *kept = nullptr;
        QList<Moved> others;
    };
    // A head's branch: where it starts apart from the other heads, and the
    // copy id that start gives.
    struct Branch {
        const IdeaRevision *head = nullptr;
        QUuid key;
        const IdeaRevision *start = nullptr;
    };
    // A head settling set aside because another idea shows its content (its
    // text alone, where a machine's keeping takes the archive state).
    struct SetAside {
        const IdeaRevision *head = nullptr;
        bool textAlone = false;
    };
    enum class RevisionKind { edit, resolution, decision };

    void reindex();
    void replaceLastApplied(QList<SharedIdea> ideas);
    void setAppliedRevisions(QHash<QUuid, QList<QUuid>> applied);
    // The revisions of the idea that no revision of it supersedes, in id order.
    QList<const IdeaRevision *> headsOf(const QUuid &ideaID) const;
    QList<QUuid> headIDs(const QUuid &ideaID) const;
    // The revisions an applied idea stands for: every head when it shows what
    // the journal settles on, else the revisions holding exactly that state.
    QList<QUuid> revisionsShowing(const SharedIdea &idea) const;
    // How the idea's heads settle, read from settlements().
    Settlement settle(const QList<const IdeaRevision *> &heads) const;
    // Every forked idea's settlement, worked out once for the journal as it is:
    // a content set aside because another idea shows it that no idea shows
    // once every idea has settled goes on in a copy.
    const QHash<QUuid, Settlement> &settlements() const;
    // One idea's settlement; the heads set aside because another idea shows
    // their content are added to `countedOn`.
    Settlement settleHeads(const QList<const IdeaRevision *> &heads, QList<SetAside> *countedOn) const;
    // Splits heads into branches and places each: the first kept where the
    // target says (the idea itself when none), the others in copies.
    // Revisions in `alike` count as shared by every head of the group.
    void place(const QList<const IdeaRevision *> &group, const QHash<QUuid, QSet<QUuid>> &lines,
               const std::optional<Moved> &target, Settlement &settlement,
               const QSet<QUuid> &alike = {}) const;
    Branch branchApart(const IdeaRevision &head, const QSet<QUuid> &line, const QSet<QUuid> &common) const;
    // Whether the head holds what its history shared last with the other's.
    bool changedNothing(const IdeaRevision &head, const QSet<QUuid> &history, const IdeaRevision &other,
                        const QSet<QUuid> &otherHistory) const;
    // Whether the head is the same change (content over the same parents) as a
    // revision the other head descends from.
    bool madeAgain(const IdeaRevision &head, const IdeaRevision &other,
                   const QSet<QUuid> &otherHistory) const;
    // Whether another of the heads moved on from what this one holds.
    bool superseded(const IdeaRevision &head, const QList<const IdeaRevision *> &heads,
                    const QHash<QUuid, QSet<QUuid>> &histories) const;
    // The head and every revision it descends from.
    QSet<QUuid> historyOf(const IdeaRevision &head) const;
    // The revisions a settled line goes on from (see idea_sync_settle.cpp).
    QList<QUuid> lineParents(const IdeaRevision &revision) const;
    QSet<QUuid> lineOf(const IdeaRevision &head) const;
    RevisionKind kindOf(const IdeaRevision &revision) const;
    const IdeaRevision &revision(const QUuid &id) const;
    // The revisions that put a moved content in its copy, none already known.
    QList<IdeaRevision> copyRevisions(const Moved &moved, const QList<IdeaRevision> &pending) const;
    // The copy an edit goes on in when it was made over a content that a
    // settlement or decision of its idea moved into that copy.
    std::optional<QUuid> carriedInto(const IdeaRevision &head) const;
    // Where a content handed to an idea is now: that idea while a head of it
    // holds the content, else the copy a settlement or decision there moved it
    // on to, named after it or after the content its branch started from.
    QUuid wentOnTo(QUuid ideaID, const SharedIdea &content) const;
    // The revision a copy started from: its one copy revision without parents.
    const IdeaRevision *copyRootOf(const QUuid &ideaID) const;
    // Whether any revision of the idea, head or not, holds the content.
    bool everHeld(const QUuid &ideaID, const SharedIdea &content) const;
    // Whether a head of the idea holds the content now.
    bool showsNow(const QUuid &ideaID, const SharedIdea &content) const;
    QList<QUuid> followParents(const QUuid &copy, const IdeaRevision &head,
                               const QList<IdeaRevision> &pending) const;
    // Where a moved branch goes on: its copy, or the idea a decision handed
    // the branch's content to in place of a new copy.
    Moved homeOf(const IdeaRevision &head, const QUuid &key, const IdeaRevision &start,
                 const QSet<QUuid> &branch) const;
    // Whether the head is shown apart under its own revision id, as copies were
    // before (an idea of that id, or one the store was handed).
    bool shownUnderItsRevisionID(const IdeaRevision &head) const;
    const QHash<QUuid, SharedIdea> &projectionByID() const;
    // Whether the idea is the state of a revision the store is known to show:
    // recorded already, even where the journal has settled elsewhere since.
    bool showsRecordedState(const SharedIdea &idea) const;
    // These revisions and every one they go on from.
    QSet<QUuid> reachedFrom(QList<QUuid> ids) const;
    // Of these revisions, the ones none of the others goes on from.
    QList<QUuid> newestOf(const QList<QUuid> &ids) const;
    // Where an edit typed over `over` goes when the store was given another
    // text under the typing.
    struct TypedOverPlace {
        enum class Kind {
            // Over what the store shows: it still showed `over`, this typing is
            // recorded already, or the journal cannot tell.
            asShown,
            // From `parents`, the newest revisions the store showed that held `over`.
            overHeld,
            // No revision of the idea held `over`: the store showed it in place
            // of another idea's text. The edit goes beside, as an idea of its own.
            apart,
        };
        Kind kind = Kind::asShown;
        QList<QUuid> parents;
    };
    TypedOverPlace typedOverPlace(const SharedIdea &idea, const QString &over) const;
    // The copy id a content of the idea goes under as an idea of its own: one
    // that no revision or idea here has taken.
    QUuid freeCopyID(const QUuid &ideaID, const SharedIdea &content) const;
    // When `idea` changes a text the store was given in place of another idea's
    // (this machine keeps its own text where the journal shows that one, see
    // viewKeeping): the idea that holds that text.
    std::optional<QUuid> heldInPlaceOf(const SharedIdea &idea) const;
    // By content (text and archived flag), the ideas whose one head a
    // machine decided.
    const QMultiHash<QString, QUuid> &decidedContents() const;
    // What the user sees of an idea (SharedIdea::sameContent) as one value to look up.
    static QString contentKey(const SharedIdea &idea);
    // What must stay shown of a content set aside in settling: the content, or
    // its text alone where a machine's keeping takes the archive state.
    static QString shownKey(const SharedIdea &idea, bool textAlone);
    // A machine's decision, or a settlement that kept one.
    bool isDecided(const IdeaRevision &revision) const;
    // Whether what the idea settles on is a machine's decision.
    bool decidedIdea(const QUuid &ideaID) const;

    int m_version = 1;
    QUuid m_deviceID;
    QList<IdeaRevision> m_revisions;
    QList<SharedIdea> m_lastApplied;
    // By idea id, the revisions whose state the store shows for the idea: what
    // a local change of it supersedes. None when the journal cannot tell; a
    // change then supersedes every head.
    QHash<QUuid, QList<QUuid>> m_appliedRevisions;
    std::function<QUuid()> m_newRevisionID;
    // The last list staged without error and the generation it left: the same
    // list over the same journal stages nothing again.
    QList<SharedIdea> m_lastStaged;
    std::optional<quint64> m_stagedGeneration;
    // The generation the last acknowledgement left.
    std::optional<quint64> m_acknowledgedGeneration;
    std::optional<QString> m_accountID;
    quint64 m_generation = 0;

    // Derived from m_revisions: position of each id, each idea's revisions (in
    // id order) and every id some revision names as a parent.
    QHash<QUuid, qsizetype> m_index;
    QHash<QUuid, QList<qsizetype>> m_byIdea;
    QSet<QUuid> m_parentIDs;
    // Ideas with more than one head: the only ones that need settling.
    QSet<QUuid> m_forked;
    // The projection of the current revisions, in id order and by id: read on
    // every pass and changed only when the revisions change.
    mutable std::optional<QList<SharedIdea>> m_projection;
    mutable std::optional<QHash<QUuid, SharedIdea>> m_projectionByID;
    mutable std::optional<QHash<QUuid, Settlement>> m_settlements;
    QHash<QUuid, SharedIdea> m_appliedByID;
    mutable QHash<QUuid, RevisionKind> m_kinds;
    mutable std::optional<QMultiHash<QString, QUuid>> m_decidedContents;
};
