#pragma once

#include "sync/idea_revision.h"

#include <QList>
#include <QUuid>

// Revisions that every machine derives alike from the same journal: the id
// of each is a digest of its whole content, so two machines that settle the
// same heads the same way write the very same revision and the merge keeps it
// once.
namespace SettledRevision {

// The id of the idea that keeps one content of another idea apart from it: the
// same idea and the same text (canonically equivalent) and archived flag give
// the same id on every machine.
QUuid copyID(const QUuid &ideaID, const SharedIdea &content);

// The id to use when `taken`, a copy id of the content, names an idea already:
// apart from every copy id, so it never names a copy of that idea's branches.
QUuid nextCopyID(const QUuid &taken, const SharedIdea &content);

// Settles an idea's heads: one state over all of them.
IdeaRevision resolution(const SharedIdea &state, QList<QUuid> parents);
// The first revision of a copy, from the head whose content it keeps.
IdeaRevision copyRoot(const QUuid &copyID, const IdeaRevision &source);
// Carries a branch's later content into the copy it was moved to.
IdeaRevision follow(const SharedIdea &state, QList<QUuid> parents);
// A machine's store keeps its own state of an idea it handed to Codex; this
// says so to the other machines.
IdeaRevision decision(const SharedIdea &kept, QList<QUuid> parents);
// Gives a copy that would repeat the text a decision put back under the idea
// the text the decision refused.
IdeaRevision swap(const SharedIdea &state, QList<QUuid> parents);
// Archives a copy that repeats the text a decision put back under the idea.
IdeaRevision archive(const SharedIdea &state, QList<QUuid> parents);

bool isDecision(const IdeaRevision &revision);
bool isResolution(const IdeaRevision &revision);
bool isSwap(const IdeaRevision &revision);

} // namespace SettledRevision
