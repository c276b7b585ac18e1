/*
 * Tests a journal that holds revisions of ideas as a graph: each revision names its parents, and
 * heads that went apart are settled into one content for the idea plus copies under derived ids.
 * Revisions come in through merge, which takes a batch whole or not at all, or through staging,
 * which compares what the store shows with what it was last told to show. The tests then look at
 * the projection, the list of ideas to show, and at the bytes written and read back. Many tests
 * run a table of cases on a fresh journal for each, so no state passes from one case to the next.
 */
#include "sync/idea_sync_journal.h"

#include "platform/uuid.h"
#include "sync/settled_revision.h"
#include "sync_test_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QUuid ideaA = uuid(1, 1);
const QUuid ideaB = uuid(2, 1);

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns a journal. A refused merge is reported, and the test goes on with the
// journal it has.
IdeaSyncJournal journalWith(const QList<IdeaRevision> &revisions) {
    IdeaSyncJournal journal(uuid(7, 7));
    EXPECT_TRUE(journal.merge(revisions).has_value());
    return journal;
}

// The revisions of the idea, leaving out the given ids.
QList<IdeaRevision> revisionsOf(const IdeaSyncJournal &journal, const QUuid &ideaID,
                                const QList<QUuid> &except = {}) {
    QList<IdeaRevision> result;
    for (const IdeaRevision &revision : journal.revisions()) {
        // Tests pass the ids they set up themselves as the exceptions, so what is left is what the
        // journal recorded on its own.
        if (revision.idea.id == ideaID && !except.contains(revision.id)) {
            result.append(revision);
        }
    }
    return result;
}

// Goes through the written bytes, so a test sees the keys that are really in the file, including
// whether a key is there at all.
QJsonObject fileObject(const IdeaSyncJournal &journal) {
    return QJsonDocument::fromJson(journal.toJsonBytes()).object();
}

// Keeps the order of the list, so comparing the result checks the order of the revisions as well
// as which ones are there.
QList<QUuid> idsOf(const QList<IdeaRevision> &revisions) {
    QList<QUuid> ids;
    for (const IdeaRevision &revision : revisions) {
        ids.append(revision.id);
    }
    return ids;
}

} // namespace

TEST(IdeaSyncJournalTest, MergeKeepsIdOrderAndIgnoresKnownRevisions) {
    const IdeaRevision root = revision(uuid(5), sharedIdea(ideaA, "one"));
    // The child has the smaller id, 3 against its parent's 5, so id order and parent order
    // disagree and the expected 3, 4, 5 can only come from ordering by id.
    const IdeaRevision child = revision(uuid(3), sharedIdea(ideaA, "two"), {uuid(5)});
    const IdeaRevision other = revision(uuid(4), sharedIdea(ideaB, "other"));
    // A child ahead of its parent in the batch merges.
    IdeaSyncJournal journal = journalWith({child, other, root});
    EXPECT_EQ(idsOf(journal.revisions()), (QList<QUuid>{uuid(3), uuid(4), uuid(5)}));

    // Taken after the first merge and compared later, so the test does not depend on what number
    // the count starts at. Known revisions, a repeat within one batch and an empty batch must all
    // leave it alone.
    const quint64 generation = journal.generation();
    ASSERT_TRUE(journal.merge({root, root, child}).has_value());
    ASSERT_TRUE(journal.merge({}).has_value());
    EXPECT_EQ(journal.generation(), generation);
    EXPECT_EQ(idsOf(journal.revisions()), (QList<QUuid>{uuid(3), uuid(4), uuid(5)}));
}

// Each case merges into a journal that holds only revision 1 of ideaA. Several batches put a valid
// revision of ideaB ahead of the bad one, so a merge that stored revisions as it checked them
// would leave id 8 behind.
TEST(IdeaSyncJournalTest, MergeRefusesBadBatchesWhole) {
    const IdeaRevision root = revision(uuid(1), sharedIdea(ideaA, "root"));
    // Keeps id 1 and changes the text only: one id may stand for one content, whether the other
    // content is already in the journal or in the same batch.
    IdeaRevision changedText = root;
    changedText.idea.text = QStringLiteral("changed");
    IdeaRevision infinite = revision(uuid(9), sharedIdea(ideaA, "x"));
    // A default-constructed QDateTime is invalid, so this revision has no time of update.
    infinite.idea.updatedAt = QDateTime();
    const IdeaRevision valid = revision(uuid(8), sharedIdea(ideaB, "fine"));

    struct Case {
        const char *name;
        QList<IdeaRevision> batch;
        IdeaSyncError error;
    };
    // Parents may be in the journal or in the batch, but must be of the same idea and must not
    // lead back to the revision. In the longer cycle 5 names 1 and 7, 7 names 6, and 6 names 5, so
    // the known parent 1 does not make up for the loop. In the case of another idea's parent, 5
    // belongs to ideaB while 1 belongs to ideaA. The blank text ends in U+2028, a line separator,
    // which counts as white space too.
    const Case cases[] = {
        {"known id, other text", {valid, changedText}, IdeaSyncError::inconsistentRevision},
        {"same new id twice, other content",
         {revision(uuid(6), sharedIdea(ideaB, "a")), revision(uuid(6), sharedIdea(ideaB, "b"))},
         IdeaSyncError::inconsistentRevision},
        {"blank text",
         {valid, revision(uuid(5), sharedIdea(ideaB, " \n\t\u2028"))},
         IdeaSyncError::invalidRevision},
        {"no date", {infinite}, IdeaSyncError::invalidRevision},
        {"names itself",
         {revision(uuid(5), sharedIdea(ideaA, "x"), {uuid(5)})},
         IdeaSyncError::invalidRevision},
        {"missing parent",
         {valid, revision(uuid(5), sharedIdea(ideaA, "x"), {uuid(42)})},
         IdeaSyncError::invalidRevision},
        {"parent of another idea",
         {revision(uuid(5), sharedIdea(ideaB, "x"), {uuid(1)})},
         IdeaSyncError::invalidRevision},
        {"two naming each other",
         {revision(uuid(5), sharedIdea(ideaA, "x"), {uuid(6)}),
          revision(uuid(6), sharedIdea(ideaA, "y"), {uuid(5)})},
         IdeaSyncError::invalidRevision},
        {"a longer cycle",
         {revision(uuid(5), sharedIdea(ideaA, "x"), {uuid(1), uuid(7)}),
          revision(uuid(6), sharedIdea(ideaA, "y"), {uuid(5)}),
          revision(uuid(7), sharedIdea(ideaA, "z"), {uuid(6)})},
         IdeaSyncError::invalidRevision},
    };
    for (const Case &c : cases) {
        IdeaSyncJournal journal = journalWith({root});
        const auto result = journal.merge(c.batch);
        // Comparing with std::unexpected fails both when the merge succeeds and when it gives
        // another error.
        EXPECT_EQ(result, std::unexpected(c.error)) << c.name;
        EXPECT_EQ(idsOf(journal.revisions()), QList<QUuid>{uuid(1)}) << c.name;
    }
}

namespace {

// What one idea's heads come to: the idea keeps the content every machine
// picks alike (the one whose copy id is smallest), each other one is a copy
// under the id derived from it.
QList<SharedIdea> settledAs(const QUuid &ideaID, const QList<SharedIdea> &contents) {
    QList<SharedIdea> result;
    // Searches for the smallest copy id. The comparison is strict, so of two equal ids the earlier
    // content stays chosen.
    qsizetype kept = 0;
    for (qsizetype i = 1; i < contents.size(); ++i) {
        if (idLess(SettledRevision::copyID(ideaID, contents.at(i)),
                   SettledRevision::copyID(ideaID, contents.at(kept)))) {
            kept = i;
        }
    }
    for (qsizetype i = 0; i < contents.size(); ++i) {
        SharedIdea idea = contents.at(i);
        // The chosen content goes back under the idea's own id; the copy id it was compared by
        // does not show up in the result.
        idea.id = i == kept ? ideaID : SettledRevision::copyID(ideaID, idea);
        result.append(idea);
    }
    // The projection is compared as a list, so the expected ideas have to be put in the same id
    // order.
    std::sort(result.begin(), result.end(),
              [](const SharedIdea &a, const SharedIdea &b) { return idLess(a.id, b.id); });
    return result;
}

} // namespace

// Checks the projection twice against the same expectation, once while the heads are still apart
// and once after settling has recorded the outcome. Settling may therefore not change what is
// shown, only leave each idea with a single head.
TEST(IdeaSyncJournalTest, ProjectionSettlesEachIdeaOnOneContentAndKeepsEveryOtherAsACopy) {
    const IdeaRevision root = revision(uuid(1), sharedIdea(ideaA, "base", false, 1));
    struct Case {
        const char *name;
        // The revisions added over the root, of which not all need be heads: in the archived and
        // restored case 4 names 2 as its parent, which leaves 4 and 3 as the heads.
        QList<IdeaRevision> heads;
        // The contents the idea's heads come to, with the dates they keep.
        QList<SharedIdea> contents;
    };
    // Heads equal in text and flag count as one content, with the dates of the head that has the
    // smallest id: of 3 (date 20) and 2 (date 30) the date 30 stays, though 3 comes first in the
    // batch. A head that ends with the text and flag of the base gives way to a real edit, even if
    // its dates moved or it was archived in between. An archived flag that still differs from the
    // base is a change of its own, so then both contents stay.
    const Case cases[] = {
        {"one revision per idea",
         {revision(uuid(2), sharedIdea(ideaA, "edited"), {uuid(1)})},
         {sharedIdea(ideaA, "edited")}},
        {"two devices edit the same idea",
         {revision(uuid(3), sharedIdea(ideaA, "mine", false, 20), {uuid(1)}),
          revision(uuid(2), sharedIdea(ideaA, "theirs", true, 30), {uuid(1)})},
         {sharedIdea(ideaA, "mine", false, 20), sharedIdea(ideaA, "theirs", true, 30)}},
        {"same text and flag, other dates: the first head's dates",
         {revision(uuid(3), sharedIdea(ideaA, "same", false, 20), {uuid(1)}),
          revision(uuid(2), sharedIdea(ideaA, "same", false, 30), {uuid(1)})},
         {sharedIdea(ideaA, "same", false, 30)}},
        {"three heads, the third repeats the first",
         {revision(uuid(2), sharedIdea(ideaA, "A"), {uuid(1)}),
          revision(uuid(3), sharedIdea(ideaA, "B"), {uuid(1)}),
          revision(uuid(4), sharedIdea(ideaA, "A", false, 40), {uuid(1)})},
         {sharedIdea(ideaA, "A"), sharedIdea(ideaA, "B")}},
        {"dates moved (queued) against an edit: the edit alone",
         {revision(uuid(2), sharedIdea(ideaA, "base", false, 50), {uuid(1)}),
          revision(uuid(3), sharedIdea(ideaA, "edited", false, 20), {uuid(1)})},
         {sharedIdea(ideaA, "edited", false, 20)}},
        {"archived and restored against an edit: the edit alone",
         {revision(uuid(2), sharedIdea(ideaA, "base", true, 30), {uuid(1)}),
          revision(uuid(4), sharedIdea(ideaA, "base", false, 40), {uuid(2)}),
          revision(uuid(3), sharedIdea(ideaA, "edited", false, 20), {uuid(1)})},
         {sharedIdea(ideaA, "edited", false, 20)}},
        {"archived against an edit: both",
         {revision(uuid(2), sharedIdea(ideaA, "base", true, 30), {uuid(1)}),
          revision(uuid(3), sharedIdea(ideaA, "edited", false, 20), {uuid(1)})},
         {sharedIdea(ideaA, "base", true, 30), sharedIdea(ideaA, "edited", false, 20)}},
    };
    for (const Case &c : cases) {
        // The root has to be in the same batch, because the heads name it and a missing parent
        // would get the whole batch refused.
        QList<IdeaRevision> all{root};
        all.append(c.heads);
        IdeaSyncJournal journal = journalWith(all);
        const QList<SharedIdea> expected = settledAs(ideaA, c.contents);
        EXPECT_EQ(journal.projection(), expected) << c.name;

        // Written down, it says the same, and each idea has one head.
        journal.settleConflicts();
        EXPECT_EQ(journal.projection(), expected) << c.name;
        // A head is a revision that no other one names as a parent. The parents are collected from
        // the whole journal first, since in id order a child can come before or after its parent.
        QSet<QUuid> parents;
        QHash<QUuid, int> heads;
        for (const IdeaRevision &r : journal.revisions()) {
            parents.unite(QSet<QUuid>(r.parents.begin(), r.parents.end()));
        }
        for (const IdeaRevision &r : journal.revisions()) {
            // Adding 0 still creates the entry, so an idea without a head would be counted as 0
            // and fail below instead of going unnoticed.
            heads[r.idea.id] += parents.contains(r.id) ? 0 : 1;
        }
        for (auto it = heads.constBegin(); it != heads.constEnd(); ++it) {
            EXPECT_EQ(it.value(), 1) << c.name;
        }
        // A second settling must find nothing left to record; otherwise machines would go on
        // writing revisions to each other without end.
        EXPECT_FALSE(journal.settleConflicts()) << c.name;
    }
}

// Settling in steps and settling at once have to agree, as machines see edits at different times
// and each may record its outcome before it hears of the others.
TEST(IdeaSyncJournalTest, MachinesThatSettleWhatTheyHaveSeenEndWhereSettlingAtOnceWould) {
    const IdeaRevision root = revision(uuid(1), sharedIdea(ideaA, "base"));
    const QList<IdeaRevision> edits{revision(uuid(2), sharedIdea(ideaA, "one", false, 20), {uuid(1)}),
                                    revision(uuid(3), sharedIdea(ideaA, "two", false, 30), {uuid(1)}),
                                    revision(uuid(4), sharedIdea(ideaA, "three", false, 40), {uuid(1)})};
    // One machine has seen two of the edits, the other all three; each settles.
    IdeaSyncJournal early = journalWith({root, edits[0], edits[1]});
    IdeaSyncJournal late = journalWith({root, edits[0], edits[1], edits[2]});
    ASSERT_TRUE(early.settleConflicts());
    ASSERT_TRUE(late.settleConflicts());
    // The early journal takes in the late one first, so by the second merge it holds both sets.
    // After these two merges the journals hold the same revisions.
    ASSERT_TRUE(early.merge(late.revisions()).has_value());
    ASSERT_TRUE(late.merge(early.revisions()).has_value());
    early.settleConflicts();
    late.settleConflicts();

    // This compares the ids of the settling revisions too, so two machines that settle the same
    // state must arrive at the same ids on their own.
    EXPECT_EQ(early.revisions(), late.revisions());
    // Expects just the three edits. What the early machine recorded for "one" against "two" must
    // not show up as a further content.
    const QList<SharedIdea> expected = settledAs(ideaA, {edits[0].idea, edits[1].idea, edits[2].idea});
    EXPECT_EQ(early.projection(), expected);
    EXPECT_EQ(late.projection(), expected);
    EXPECT_FALSE(early.settleConflicts());
}

TEST(IdeaSyncJournalTest, ACopyMadeBeforeUnderItsRevisionIdStaysThere) {
    // Journals of an earlier version: idea A has two heads and the store shows the
    // second head as a copy under its revision id (3), shown as it was or edited
    // there (a first revision of an idea whose id is 3).
    const IdeaRevision base = revision(uuid(1), sharedIdea(ideaA, "base"));
    const IdeaRevision mine = revision(uuid(2), sharedIdea(ideaA, "mine"), {uuid(1)});
    const IdeaRevision theirs = revision(uuid(3), sharedIdea(ideaA, "theirs"), {uuid(1)});
    struct Case {
        const char *name;
        QList<IdeaRevision> more;
        QList<SharedIdea> applied;
        QList<SharedIdea> expected;
    };
    // In the first case revision 4 has no parents and belongs to an idea whose id equals the id of
    // revision 3. In the second case there is no such revision, and only the acknowledged list
    // tells that the store shows "theirs" under id 3.
    const Case cases[] = {
        {"the copy edited",
         {revision(uuid(4), sharedIdea(uuid(3), "theirs, edited here", false, 50))},
         {},
         {sharedIdea(ideaA, "mine"), sharedIdea(uuid(3), "theirs, edited here", false, 50)}},
        {"the copy shown as it was",
         {},
         {sharedIdea(ideaA, "mine"), sharedIdea(uuid(3), "theirs")},
         {sharedIdea(ideaA, "mine"), sharedIdea(uuid(3), "theirs")}},
    };
    for (const Case &c : cases) {
        QList<IdeaRevision> all{base, mine, theirs};
        all.append(c.more);
        IdeaSyncJournal journal = journalWith(all);
        // In the first case nothing is acknowledged, so the journal has to find the copy from the
        // revisions alone.
        if (!c.applied.isEmpty()) {
            journal.acknowledgeApplied(c.applied);
        }
        // The case is const, so a copy of the list is sorted into the id order of the projection.
        QList<SharedIdea> expected = c.expected;
        std::sort(expected.begin(), expected.end(),
                  [](const SharedIdea &a, const SharedIdea &b) { return idLess(a.id, b.id); });
        EXPECT_EQ(journal.projection(), expected) << c.name;
        // Settling must not move the copy from id 3 to the id derived from its content, or the
        // store would see one copy vanish and another appear.
        journal.settleConflicts();
        EXPECT_EQ(journal.projection(), expected) << c.name;
        // What the next launch reads back loads: lastApplied holds each id once.
        journal.acknowledgeApplied(journal.projection());
        // Loading refuses a file in which lastApplied holds an id twice, so this read fails if the
        // projection showed the copy twice under id 3.
        const auto reread = IdeaSyncJournal::fromJsonBytes(journal.toJsonBytes());
        ASSERT_TRUE(reread.has_value()) << c.name;
        EXPECT_EQ(reread->projection(), expected) << c.name;
    }
}

// A refusal ends in one of two ways. With published the journal records the kept text, and its
// projection shows it to all machines. With keptHere the shared projection stays with the other
// machine's decision, and viewKeeping gives the differing view of this machine.
TEST(IdeaSyncJournalTest, AStoreThatKeepsItsOwnTextPublishesItOnceAndShowsTheRefusedTextBeside) {
    // The idea says "theirs"; this store handed "mine" to Codex and keeps it.
    const SharedIdea kept = sharedIdea(ideaA, "mine", false, 40);
    // The id that a copy of the kept text would have. Some cases already hold an idea under it
    // that says "mine", which would show the kept text twice.
    const QUuid keptCopy = SettledRevision::copyID(ideaA, kept);
    const IdeaRevision root = revision(uuid(1), sharedIdea(ideaA, "theirs", false, 20));
    const QUuid other = uuid(5, 1);
    struct Case {
        const char *name;
        QList<IdeaRevision> more;
        IdeaSyncJournal::Refusal refusal;
        // What the projection shows afterwards (the journal's own view, which
        // the other machines share), and what this machine shows.
        QList<SharedIdea> journal;
        // Differs from the journal's view only in the last case, the one that ends in keptHere.
        QList<SharedIdea> here;
    };
    // The id comes from the root's content, "theirs". In the forked case the copy under this id
    // shows "second" instead: it is named after the text the idea had at the root, not after the
    // text it shows.
    const SharedIdea refusedCopy{SettledRevision::copyID(ideaA, root.idea), "theirs", at(1), at(20), false};
    // Forked since it was settled, the idea settles on "second" (the smaller copy id).
    const SharedIdea second = sharedIdea(ideaA, "second", false, 30);
    const SharedIdea third = sharedIdea(ideaA, "third", false, 35);
    // The forked case needs "second" to be what the idea settles on, and so the text this store
    // refuses. Should the derived ids ever order the other way, this stops the test before the
    // case checks something else.
    ASSERT_TRUE(idLess(SettledRevision::copyID(ideaA, second), SettledRevision::copyID(ideaA, third)));
    // The aim is that the kept and the refused text are each shown once. A copy that repeats
    // "mine" is reused for "theirs"; if another idea already shows "theirs", the copy is archived
    // instead and keeps its date 30. In the last case the journal stays as it was, and this
    // machine swaps the two texts in its view: the idea says "mine", and the copy that said "mine"
    // says "decided there".
    const Case cases[] = {
        {"the refused text goes to its copy",
         {},
         IdeaSyncJournal::Refusal::published,
         {kept, refusedCopy},
         {kept, refusedCopy}},
        {"a copy repeating the kept text takes the refused text",
         {revision(uuid(2), sharedIdea(keptCopy, "mine", false, 30))},
         IdeaSyncJournal::Refusal::published,
         {kept, sharedIdea(keptCopy, "theirs", false, 20)},
         {kept, sharedIdea(keptCopy, "theirs", false, 20)}},
        {"a copy repeating the kept text is archived when the refused text is shown already",
         {revision(uuid(2), sharedIdea(keptCopy, "mine", false, 30)),
          revision(uuid(3), sharedIdea(other, "theirs", false, 25))},
         IdeaSyncJournal::Refusal::published,
         {kept, sharedIdea(keptCopy, "mine", true, 30), sharedIdea(other, "theirs", false, 25)},
         {kept, sharedIdea(keptCopy, "mine", true, 30), sharedIdea(other, "theirs", false, 25)}},
        {"an idea forked since it was settled: the refused head goes beside, the other one to its copy",
         {revision(uuid(2), second, {uuid(1)}), revision(uuid(3), third, {uuid(1)})},
         IdeaSyncJournal::Refusal::published,
         {kept, SharedIdea{refusedCopy.id, "second", at(1), at(30), false},
          sharedIdea(SettledRevision::copyID(ideaA, third), "third", false, 35)},
         {kept, SharedIdea{refusedCopy.id, "second", at(1), at(30), false},
          sharedIdea(SettledRevision::copyID(ideaA, third), "third", false, 35)}},
        {"another machine's decision is kept here alone",
         {SettledRevision::decision(sharedIdea(ideaA, "decided there", false, 50), {uuid(1)}),
          revision(uuid(2), sharedIdea(keptCopy, "mine", false, 30))},
         IdeaSyncJournal::Refusal::keptHere,
         {sharedIdea(ideaA, "decided there", false, 50), sharedIdea(keptCopy, "mine", false, 30)},
         {kept, SharedIdea{keptCopy, "decided there", at(1), at(50), false}}},
    };
    for (const Case &c : cases) {
        QList<IdeaRevision> all{root};
        all.append(c.more);
        IdeaSyncJournal journal = journalWith(all);
        const auto sorted = [](QList<SharedIdea> ideas) {
            std::sort(ideas.begin(), ideas.end(),
                      [](const SharedIdea &a, const SharedIdea &b) { return idLess(a.id, b.id); });
            return ideas;
        };
        const IdeaSyncJournal::Refusal refusal = journal.publishDecision(kept);
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_EQ(journal.projection(), sorted(c.journal)) << c.name;
        // After published the projection itself holds the kept text, so viewKeeping is needed only
        // where the journal went with another decision.
        const QList<SharedIdea> here = refusal == IdeaSyncJournal::Refusal::keptHere
                                           ? journal.viewKeeping({kept})
                                           : journal.projection();
        EXPECT_EQ(here, sorted(c.here)) << c.name;
        // Said once: asked again, nothing more is published.
        const QList<IdeaRevision> after = journal.revisions();
        if (refusal == IdeaSyncJournal::Refusal::published) {
            // The second call answers keptHere even though the first one published: the journal
            // already says "mine", so there is nothing to record.
            EXPECT_EQ(journal.publishDecision(kept), IdeaSyncJournal::Refusal::keptHere) << c.name;
        }
        EXPECT_EQ(journal.revisions(), after) << c.name;
    }
}

// Settling sets a head aside where another idea shows its content, or where a
// later edit of its own line replaced it. Where two ideas count on each other
// to show a content, or the idea counted on goes on from it, the content stays
// shown, once; what an edit replaced is not brought back. Settling then ends.
TEST(IdeaSyncJournalTest, WhatSettlingSetsAsideStaysShownOnceUnlessAnEditReplacedIt) {
    // The idea was archived beside an edit, and so was its copy named after "a".
    const IdeaRevision root = revision(uuid(1), sharedIdea(ideaA, "a"));
    const QUuid copy = SettledRevision::copyID(ideaA, root.idea);
    // The first revision of the copy, made from the root. Later revisions of the copy name its id
    // as their parent, which merge accepts only within one idea.
    const IdeaRevision copyRoot = SettledRevision::copyRoot(copy, root);
    // ideaA has two heads here, the archived "a" (2) and "b" (3). The cases add the same kind of
    // fork to the copy: an archived "a" beside "d".
    const QList<IdeaRevision> archivedInBoth{
        root, revision(uuid(2), sharedIdea(ideaA, "a", true, 20), {uuid(1)}),
        revision(uuid(3), sharedIdea(ideaA, "b", false, 30), {uuid(1)}), copyRoot};
    // Two machines settled the idea's "theirs" against its branch from "s",
    // which went on to "x" and then "y", and each followed the branch into its
    // copy as far as it had seen it.
    const IdeaRevision theirs = revision(uuid(2), sharedIdea(ideaA, "theirs", false, 20), {uuid(1)});
    const IdeaRevision start = revision(uuid(3), sharedIdea(ideaA, "s", false, 30), {uuid(1)});
    const IdeaRevision x = revision(uuid(4), sharedIdea(ideaA, "x", false, 40), {uuid(3)});
    const IdeaRevision y = revision(uuid(5), sharedIdea(ideaA, "y", false, 50), {uuid(4)});
    // With the smaller copy id, "theirs" stays in the idea and the branch from "s" is the one that
    // goes to a copy. The third case is built on that outcome.
    ASSERT_TRUE(
        idLess(SettledRevision::copyID(ideaA, theirs.idea), SettledRevision::copyID(ideaA, start.idea)));
    const QUuid branchCopy = SettledRevision::copyID(ideaA, start.idea);
    const IdeaRevision branchRoot = SettledRevision::copyRoot(branchCopy, start);
    // Records the content of a head in the copy of the branch. The id has to be changed to the
    // copy's first, because the parent, branchRoot, is a revision of that copy.
    const auto followed = [&](const IdeaRevision &head) {
        SharedIdea state = head.idea;
        state.id = branchCopy;
        return SettledRevision::follow(state, {branchRoot.id});
    };
    struct Case {
        const char *name;
        QList<IdeaRevision> revisions;
        std::string shown;
    };
    // In the first two cases both ideas have the archived "a" as a head. If each dropped it
    // because the other shows it, it would be gone; if neither did, it would appear twice. In the
    // third case followed(x) and followed(y) both have branchRoot as their parent, so the copy has
    // two heads. Since y was made over x in the idea itself, only "y" may be shown and "x" must
    // not come back.
    const Case cases[] = {
        {"each counts on the other",
         archivedInBoth +
             QList<IdeaRevision>{revision(uuid(4), sharedIdea(copy, "a", true, 40), {copyRoot.id}),
                                 revision(uuid(5), sharedIdea(copy, "d", false, 50), {copyRoot.id})},
         "a (archived), b, d"},
        {"the copy counted on went on from its archive",
         archivedInBoth +
             QList<IdeaRevision>{revision(uuid(6), sharedIdea(copy, "a", true, 35), {copyRoot.id}),
                                 revision(uuid(4), sharedIdea(copy, "a", true, 40), {uuid(6)}),
                                 revision(uuid(5), sharedIdea(copy, "d", false, 50), {uuid(6)})},
         "a (archived), b, d"},
        {"a follow of the branch that a later edit of it overtook",
         {root, theirs, start, x, y, branchRoot, SettledRevision::resolution(theirs.idea, {theirs.id, x.id}),
          SettledRevision::resolution(theirs.idea, {theirs.id, y.id}), followed(x), followed(y)},
         "theirs, y"},
    };
    for (const Case &c : cases) {
        IdeaSyncJournal journal = journalWith(c.revisions);
        // Reduces the projection to sorted texts with the archived mark, so that ids and dates
        // play no part in the comparison, while a text that is missing or shown twice does.
        const auto shown = [&] {
            QStringList all;
            for (const SharedIdea &idea : journal.projection()) {
                all.append(idea.text + (idea.archived ? QStringLiteral(" (archived)") : QString()));
            }
            all.sort();
            return all.join(QStringLiteral(", ")).toStdString();
        };
        EXPECT_EQ(shown(), c.shown) << c.name;
        journal.settleConflicts();
        EXPECT_EQ(shown(), c.shown) << c.name;
        EXPECT_FALSE(journal.settleConflicts()) << c.name;
    }
}

TEST(IdeaSyncJournalTest, StagingRecordsOnlyRealLocalChanges) {
    IdeaSyncJournal journal = journalWith({revision(uuid(1), sharedIdea(ideaA, "base"))});
    // No revision has the text "stale"; it is known only as what the store last showed. Finding it
    // there again is therefore no edit by the user, although it differs from the projection.
    journal.acknowledgeApplied({sharedIdea(ideaA, "stale")});

    // Equal to lastApplied, equal to the projection: nothing.
    ASSERT_TRUE(
        journal.stageLocalChanges({sharedIdea(ideaA, "stale"), sharedIdea(ideaA, "base")}).has_value());
    EXPECT_EQ(journal.revisions().size(), 1);

    // Never seen: one revision without parents, from this device.
    ASSERT_TRUE(journal.stageLocalChanges({sharedIdea(ideaB, "new")}).has_value());
    const QList<IdeaRevision> made = revisionsOf(journal, ideaB);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].parents.isEmpty());
    EXPECT_EQ(made[0].deviceID, uuid(7, 7));
}

TEST(IdeaSyncJournalTest, EditOverAConflictSupersedesEveryHead) {
    IdeaSyncJournal journal = journalWith({
        revision(uuid(1), sharedIdea(ideaA, "base")),
        revision(uuid(3), sharedIdea(ideaA, "x"), {uuid(1)}),
        revision(uuid(2), sharedIdea(ideaA, "y"), {uuid(1)}),
    });
    // Tells the journal that the store shows both contents, the idea and its copy. That is what
    // lets the edit below take both heads as parents instead of only one.
    journal.acknowledgeApplied(journal.projection());
    ASSERT_EQ(journal.projection().size(), 2);
    ASSERT_TRUE(journal.stageLocalChanges({sharedIdea(ideaA, "merged by hand", false, 60)}).has_value());
    // Leaving out the three revisions set up above gives what staging recorded. Its parents are
    // expected in id order, 2 then 3, though the batch had 3 first.
    const QList<IdeaRevision> made = revisionsOf(journal, ideaA, {uuid(1), uuid(2), uuid(3)});
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].parents, (QList<QUuid>{uuid(2), uuid(3)}));
    // The copy goes away with the edit. It was only ever part of the projection, as nothing was
    // settled and so no revision was recorded for it.
    EXPECT_EQ(journal.projection(), QList<SharedIdea>{sharedIdea(ideaA, "merged by hand", false, 60)});
}

TEST(IdeaSyncJournalTest, AChangeSupersedesOnlyWhatTheStoreShowed) {
    // The store refused T2 and still shows T; the file comes from a version that
    // did not record which revisions the store shows.
    const SharedIdea shown = sharedIdea(ideaA, "T");
    IdeaSyncJournal written = journalWith({
        revision(uuid(1), shown),
        revision(uuid(2), sharedIdea(ideaA, "T2", false, 20), {uuid(1)}),
    });
    written.acknowledgeApplied({shown});
    QJsonObject object = QJsonDocument::fromJson(written.toJsonBytes()).object();
    // Removing a key that is not there does nothing, so without this check a renamed key would
    // leave the test running on a complete file.
    ASSERT_TRUE(object.contains("appliedRevisions"));
    object.remove("appliedRevisions");
    auto journal = IdeaSyncJournal::fromJsonBytes(QJsonDocument(object).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(journal.has_value());

    // Still showing T is no change; archiving it supersedes T only.
    ASSERT_TRUE(journal->stageLocalChanges({shown}).has_value());
    EXPECT_EQ(journal->revisions().size(), 2);
    const SharedIdea archived = sharedIdea(ideaA, "T", true, 30);
    ASSERT_TRUE(journal->stageLocalChanges({archived}).has_value());
    const QList<IdeaRevision> made = revisionsOf(*journal, ideaA, {uuid(1), uuid(2)});
    ASSERT_EQ(made.size(), 1);
    // Revision 2 is not among the parents, because the store never showed T2. It stays a head
    // beside the new revision, which is why T2 is still shown below.
    EXPECT_EQ(made[0].parents, QList<QUuid>{uuid(1)});
    QStringList texts;
    for (const SharedIdea &idea : journal->projection()) {
        texts.append(idea.text);
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"T", "T2"}));

    // Until the store takes the projection, it shows what was archived: nothing
    // new on the next pass, nor after the file is read again.
    journal->acknowledgeApplied(journal->projection(), {ideaA});
    ASSERT_TRUE(journal->stageLocalChanges({archived}).has_value());
    auto reread = IdeaSyncJournal::fromJsonBytes(journal->toJsonBytes());
    ASSERT_TRUE(reread.has_value());
    ASSERT_TRUE(reread->stageLocalChanges({archived}).has_value());
    // The three are "T", "T2" and the archived "T". The second count shows that what the store
    // still shows is written to the file too and does not live in memory only.
    EXPECT_EQ(journal->revisions().size(), 3);
    EXPECT_EQ(reread->revisions().size(), 3);
}

// Unlike merge, staging is not all or nothing: the revision for "fine" stays, the blank text stops
// the run, and the valid third idea gets no revision.
TEST(IdeaSyncJournalTest, StagingStopsAtTheFirstBadIdeaKeepingEarlierOnes) {
    IdeaSyncJournal journal(uuid(7, 7));
    const auto result = journal.stageLocalChanges(
        {sharedIdea(ideaA, "fine"), sharedIdea(ideaB, "   "), sharedIdea(uuid(3, 1), "never looked at")});
    EXPECT_EQ(result, std::unexpected(IdeaSyncError::invalidRevision));
    ASSERT_EQ(journal.revisions().size(), 1);
    EXPECT_EQ(journal.revisions()[0].idea.id, ideaA);
}

TEST(IdeaSyncJournalTest, AccountBindsOnce) {
    IdeaSyncJournal journal(uuid(7, 7));
    // An empty name is refused even while no account is bound, and the refusal must not leave an
    // accountID key in the file, as loading refuses an empty one.
    EXPECT_EQ(journal.bindAccount(QString()), std::unexpected(IdeaSyncError::accountChanged));
    EXPECT_FALSE(fileObject(journal).contains("accountID"));
    ASSERT_TRUE(journal.bindAccount(QStringLiteral("first")).has_value());
    ASSERT_TRUE(journal.bindAccount(QStringLiteral("first")).has_value());
    EXPECT_EQ(journal.bindAccount(QStringLiteral("second")), std::unexpected(IdeaSyncError::accountChanged));
    EXPECT_EQ(fileObject(journal).value("accountID"), QStringLiteral("first"));
}

TEST(IdeaSyncJournalTest, FileRoundTripsExactly) {
    // The accented letter and the odd milliseconds, 123 and 7, would show a loss if the text
    // encoding or the dates were cut down on the way to the file.
    IdeaSyncJournal journal = journalWith({
        revision(uuid(1), SharedIdea{ideaA, QStringLiteral("caf\u00e9"), at(1).addMSecs(123),
                                     at(2).addMSecs(7), true}),
        revision(uuid(2), sharedIdea(ideaA, "later"), {uuid(1)}),
    });
    // The store is said to show an idea that has no revision, ideaB, which lastApplied must carry
    // all the same. Only "later" matches a revision, so appliedRevisions holds just id 2.
    journal.acknowledgeApplied({sharedIdea(ideaA, "later"), sharedIdea(ideaB, "applied")});
    ASSERT_TRUE(journal.bindAccount(QStringLiteral("account")).has_value());

    const QByteArray bytes = journal.toJsonBytes();
    // The file is written in compact form. Qt's indented form puts a space after the colon of a
    // key, and none of the texts in this journal contains that sequence itself.
    EXPECT_FALSE(bytes.contains(' ') && bytes.contains("\": "));
    const auto loaded = IdeaSyncJournal::fromJsonBytes(bytes);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->revisions(), journal.revisions());
    // Device, lastApplied, the revisions the store shows and the account come back as written.
    EXPECT_EQ(loaded->toJsonBytes(), bytes);
    const QJsonObject written = fileObject(journal);
    EXPECT_EQ(written.value("deviceID"), QStringLiteral("00000007-0000-4000-8000-000000000007"));
    EXPECT_EQ(written.value("appliedRevisions"), QJsonArray{Uuid::format(uuid(2))});
    EXPECT_EQ(written.value("accountID"), QStringLiteral("account"));

    // Without the account key: no account.
    QJsonObject object = QJsonDocument::fromJson(bytes).object();
    object.remove(QStringLiteral("accountID"));
    // Here toJson writes the indented form, so loading must not depend on the compact layout that
    // the journal writes.
    const auto withoutAccount = IdeaSyncJournal::fromJsonBytes(QJsonDocument(object).toJson());
    ASSERT_TRUE(withoutAccount.has_value());
    EXPECT_FALSE(fileObject(*withoutAccount).contains("accountID"));
}

TEST(IdeaSyncJournalTest, RevisionBytesAreTheJsonObjectOfTheRevision) {
    // Holds characters that JSON has to escape (quote, backslash, control characters), the line
    // separator U+2028, and an emoji that takes two UTF-16 units in a QString.
    const QString awkward =
        QStringLiteral("quote \" backslash \\ slash / tab \t nul \u0001 line\u2028 caf\u00e9 \U0001F600");
    const IdeaRevision tricky{
        uuid(0xabcdef),
        uuid(2, 9),
        {uuid(1), uuid(3)},
        SharedIdea{ideaA, awkward, at(-40'000'000).addMSecs(1), at(3).addMSecs(999), true}};
    const QByteArray bytes = tricky.toJsonBytes();
    // The bytes and the JSON object are two ways to write one revision. Parsing the bytes and
    // comparing objects shows that they agree, whatever the order of the keys.
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), tricky.toJson());
    EXPECT_EQ(IdeaRevision::fromJsonBytes(bytes), tricky);
    // The text has a tab and a control character but no line feed, so a line feed here could come
    // only from the layout.
    EXPECT_FALSE(bytes.contains('\n'));
}

TEST(IdeaSyncJournalTest, LoadingRebuildsAndChecksTheFile) {
    const QJsonObject first = revision(uuid(1), sharedIdea(ideaA, "first")).toJson();
    const QJsonObject second = revision(uuid(2), sharedIdea(ideaA, "second"), {uuid(1)}).toJson();
    // Leaves out accountID and appliedRevisions. The first load below succeeds without them, so
    // both keys are optional.
    const auto file = [&](QJsonArray revisions, QJsonArray applied = {}) {
        return QJsonObject{{"version", 1},
                           {"deviceID", "00000007-0000-4000-8000-000000000007"},
                           {"revisions", revisions},
                           {"lastApplied", applied}};
    };
    // Stored in any order, read back in id order; an exact duplicate is one revision.
    const auto loaded = IdeaSyncJournal::fromJsonBytes(QJsonDocument(file({second, first, first})).toJson());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(idsOf(loaded->revisions()), (QList<QUuid>{uuid(1), uuid(2)}));

    // From here on each variant changes one thing in a revision or file that loads, so a refusal
    // can be traced to that change.
    QJsonObject otherText = first;
    otherText["idea"] = sharedIdea(ideaA, "other").toJson();
    QJsonObject missingParents = first;
    missingParents.remove("parents");
    QJsonObject badUuid = first;
    badUuid["id"] = "not-a-uuid";
    QJsonObject version2 = file({first});
    version2["version"] = 2;
    QJsonObject emptyAccount = file({first});
    emptyAccount["accountID"] = "";
    // Two entries under ideaA with different texts: an id may appear once in lastApplied, as the
    // store shows one state per idea.
    const QJsonObject appliedTwice =
        file({first}, {sharedIdea(ideaA, "x").toJson(), sharedIdea(ideaA, "y").toJson()});
    // A well-formed id that no revision in the file has. It gives invalidRevision, while text that
    // is no uuid at all makes the file unreadable and gives no sync error.
    QJsonObject appliedUnknown = file({first});
    appliedUnknown["appliedRevisions"] = QJsonArray{"00000000-0000-4000-8000-000000000009"};
    QJsonObject appliedNotUuid = file({first});
    appliedNotUuid["appliedRevisions"] = QJsonArray{"first"};

    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<IdeaSyncError> error; // none: not readable as a journal at all
    };
    // Two kinds of failure are kept apart. A file that reads as a journal but breaks a rule names
    // that rule's error, while one with a missing key, a bad uuid or broken JSON leaves the error
    // empty. Chopping five bytes takes off the closing brace of the object.
    const Case cases[] = {
        {"version 2", QJsonDocument(version2).toJson(), IdeaSyncError::unsupportedJournal},
        {"same id, other text", QJsonDocument(file({first, otherText})).toJson(),
         IdeaSyncError::inconsistentRevision},
        {"missing parent", QJsonDocument(file({second})).toJson(), IdeaSyncError::invalidRevision},
        {"blank text", QJsonDocument(file({revision(uuid(3), sharedIdea(ideaA, " \n")).toJson()})).toJson(),
         IdeaSyncError::invalidRevision},
        {"lastApplied id twice", QJsonDocument(appliedTwice).toJson(), IdeaSyncError::invalidRevision},
        {"applied revision unknown", QJsonDocument(appliedUnknown).toJson(), IdeaSyncError::invalidRevision},
        {"applied revision not a uuid", QJsonDocument(appliedNotUuid).toJson(), std::nullopt},
        {"empty account", QJsonDocument(emptyAccount).toJson(), IdeaSyncError::accountChanged},
        {"no parents key", QJsonDocument(file({missingParents})).toJson(), std::nullopt},
        {"bad uuid", QJsonDocument(file({badUuid})).toJson(), std::nullopt},
        {"cut short", QJsonDocument(file({first})).toJson().chopped(5), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = IdeaSyncJournal::fromJsonBytes(c.bytes);
        // Has to be an ASSERT, since calling error() on a result that holds a value is undefined
        // behaviour.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().syncError, c.error) << c.name;
    }
}

TEST(IdeaSyncJournalTest, AHundredThousandEditsOfOneIdeaMergeAndProject) {
    // Long enough that a walk that calls itself once for each parent would go 100,000 calls deep
    // and could run out of stack.
    constexpr int length = 100'000;
    QList<IdeaRevision> chain;
    chain.reserve(length);
    for (int i = 0; i < length; ++i) {
        // Revision i + 1 names revision i, so the first has no parent and the last, id 100,000,
        // holds "edit 99999", the text the projection must show.
        chain.append(revision(uuid(i + 1, 3), sharedIdea(ideaA, QStringLiteral("edit %1").arg(i)),
                              i == 0 ? QList<QUuid>{} : QList<QUuid>{uuid(i, 3)}));
    }
    // Newest first, so the walk has to go down the whole chain from its first step.
    std::reverse(chain.begin(), chain.end());
    IdeaSyncJournal journal(uuid(7, 7));
    ASSERT_TRUE(journal.merge(chain).has_value());
    EXPECT_EQ(journal.projection(),
              QList<SharedIdea>{sharedIdea(ideaA, QStringLiteral("edit %1").arg(length - 1))});

    // A cycle closed at the far end of the chain is still found.
    IdeaSyncJournal cyclic(uuid(7, 7));
    // After the reversal the last entry is the first revision, id 1. Giving it the newest one, id
    // 100,000, as its parent turns the whole chain into a single loop.
    chain.last().parents = {uuid(length, 3)};
    EXPECT_EQ(cyclic.merge(chain), std::unexpected(IdeaSyncError::invalidRevision));

    // And the file of the long chain loads back.
    EXPECT_TRUE(IdeaSyncJournal::fromJsonBytes(journal.toJsonBytes()).has_value());
}

// A machine joining an account, or starting without its journal, stages each
// idea over the newest revisions there that are, or hold, what its store
// showed; holding exactly what the store shows, there is nothing to record.
TEST(IdeaSyncJournalTest, JoiningStagesOverTheNewestRevisionsHoldingWhatTheStoreShowed) {
    const SharedIdea old = sharedIdea(ideaA, "old");
    const SharedIdea edited = sharedIdea(ideaA, "new", false, 20);
    const SharedIdea again = sharedIdea(ideaA, "newer", false, 30);
    const IdeaRevision r1 = revision(uuid(1), old);
    // The journal kept aside: its store showed "old", then it recorded the
    // edits made while the account was gone.
    const auto keptAside = [&](const QList<SharedIdea> &edits) {
        // Each edit is staged on its own, so it goes over the one before: for two edits the chain
        // is 1, 2, 3, with "old" as what the store showed at the start.
        IdeaSyncJournal journal = journalWith({r1});
        journal.acknowledgeApplied({old});
        int next = 2;
        for (const SharedIdea &edit : edits) {
            // The capture is evaluated once, when the lambda is made, so the source returns the
            // same id however often it is asked. That suits one revision per call and makes the
            // ids 2 and 3 predictable.
            journal.setRevisionIDSource([id = uuid(next++)] { return id; });
            EXPECT_TRUE(journal.stageLocalChanges({edit}).has_value());
        }
        return journal;
    };
    const IdeaSyncJournal pausedOnce = keptAside({edited});
    const IdeaSyncJournal pausedTwice = keptAside({edited, again});
    const IdeaSyncJournal noJournal(uuid(8, 8));
    // If the list is empty, value(0) gives a default revision instead of reading out of range, and
    // the check of the id below then fails cleanly.
    const IdeaRevision r2 = revisionsOf(pausedOnce, ideaA, {uuid(1)}).value(0);
    ASSERT_EQ(r2.id, uuid(2));
    // Another machine recorded the idea anew in the account, and edited it there.
    const IdeaRevision a1 = revision(uuid(11), sharedIdea(ideaA, "old", false, 15));
    const IdeaRevision a2 = revision(uuid(12), sharedIdea(ideaA, "a2", false, 25), {uuid(11)});

    struct Case {
        const char *name;
        const IdeaSyncJournal *before;
        QList<IdeaRevision> account;
        SharedIdea local;
        // The parents of the revision recorded; none when nothing is.
        std::optional<QList<QUuid>> parents;
    };
    // The parent is the newest revision in the account that the store's state went on from. Edited
    // twice, the kept journal has 1, 2, 3: an account with only 1 gives 1, and one that has 2 as
    // well gives 2. If id 1 is not there, revision 11 is found by its text "old"; 12 is not taken,
    // as this store never showed "a2". Without a journal, the archived "new" goes over 2 by its
    // text, and the unknown "other" starts without parents, so it cannot replace what the account
    // has.
    const Case cases[] = {
        {"the account holds what the edit went on from", &pausedOnce, {r1}, edited, QList<QUuid>{uuid(1)}},
        {"edited twice meanwhile", &pausedTwice, {r1}, again, QList<QUuid>{uuid(1)}},
        {"the first of the two edits reached the account",
         &pausedTwice,
         {r1, r2},
         again,
         QList<QUuid>{uuid(2)}},
        {"recorded anew by another machine", &pausedOnce, {a1}, edited, QList<QUuid>{uuid(11)}},
        {"and edited there since", &pausedOnce, {a1, a2}, edited, QList<QUuid>{uuid(11)}},
        {"the edit reached the account", &pausedOnce, {r1, r2}, edited, std::nullopt},
        {"no journal, the store behind", &noJournal, {r1, r2}, old, std::nullopt},
        {"no journal, archived since",
         &noJournal,
         {r1, r2},
         sharedIdea(ideaA, "new", true, 40),
         QList<QUuid>{uuid(2)}},
        {"no journal, a text the account lacks",
         &noJournal,
         {r1},
         sharedIdea(ideaA, "other", false, 40),
         QList<QUuid>{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IdeaSyncJournal here = journalWith(c.account);
        // A fixed id is enough, as at most one revision is expected for each case.
        here.setRevisionIDSource([] { return uuid(50); });
        ASSERT_TRUE(here.stageJoining({c.local}, *c.before).has_value());
        const QList<IdeaRevision> made = revisionsOf(here, ideaA, idsOf(c.account));
        // None means that nothing may be recorded. It differs from an empty list, which asks for a
        // revision without parents.
        if (!c.parents) {
            EXPECT_TRUE(made.isEmpty());
            continue;
        }
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0].parents, *c.parents);
        EXPECT_EQ(made[0].idea, c.local);
    }
}

// A text kept here whose copy was edited away gets a copy again. Its id must not
// be one a branch of that edited copy settles into: the branch that went on
// from the copy's first text would land in it and the kept text would be gone.
TEST(IdeaSyncJournalTest, AKeptTextsNewCopyIsNoCopyOfTheCopyItLost) {
    // Which branch keeps the copy depends on ids derived from the texts, so several texts are
    // tried to reach different outcomes.
    for (int other = 20; other < 28; ++other) {
        const QString otherText = QStringLiteral("t%1").arg(other);
        SCOPED_TRACE(otherText.toStdString());
        const IdeaRevision first = revision(uuid(1), sharedIdea(ideaA, "t1"));
        // Records "t1" as a decision, so that asking for "t3" below is answered with keptHere and
        // not published.
        const IdeaRevision decided = SettledRevision::decision(sharedIdea(ideaA, "t1"), {first.id});
        const QUuid copy = SettledRevision::copyID(ideaA, sharedIdea(ideaA, "t3"));
        const IdeaRevision copyRoot = SettledRevision::copyRoot(copy, revision({}, sharedIdea(ideaA, "t3")));
        // The copy was made for "t3" and now says "t8", so at this point "t3" is no longer shown
        // by it.
        const IdeaRevision edited = revision(uuid(2), sharedIdea(copy, "t8"), {copyRoot.id});
        IdeaSyncJournal journal = journalWith({first, decided, copyRoot, edited});

        ASSERT_EQ(journal.publishDecision(sharedIdea(ideaA, "t3")), IdeaSyncJournal::Refusal::keptHere);
        // A first revision of the copy from elsewhere forks it; the branch over
        // its first text settles in a copy of its own, or stays.
        ASSERT_TRUE(
            journal.merge({revision(uuid(3), sharedIdea(copy, otherText), {}, uuid(98, 9))}).has_value());
        // The copy now has two first revisions, copyRoot and 3, and so two heads, "t8" and the
        // other text. Settling leaves one in the copy and moves the other out, and the one moved
        // must not end up under the id that shows "t3".
        journal.settleConflicts();

        QStringList texts;
        for (const SharedIdea &idea : journal.projection()) {
            texts.append(idea.text);
        }
        // As strings, "t20" to "t27" sort between "t1" and "t3", so the expected list holds for
        // each round of the loop.
        texts.sort();
        EXPECT_EQ(texts,
                  (QStringList{QStringLiteral("t1"), otherText, QStringLiteral("t3"), QStringLiteral("t8")}));
    }
}
