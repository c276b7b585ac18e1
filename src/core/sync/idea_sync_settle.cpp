// How an idea whose heads hold different contents settles.
//
// Every head belongs to a branch: the revisions of its line that the other
// heads' lines do not hold. A branch is known by the content it started from,
// and that start does not move when the branch goes on, so a machine that has
// seen an edit and one that has seen a later edit over it find the same
// branch. The idea keeps one branch (a decided one first, else the one whose
// start gives the smallest copy id) and each other branch goes on in a copy
// named after its start: an edit made over a content that was moved into a
// copy continues that copy, whichever machine settled first.
//
// A settled line follows only what it kept: a resolution's line goes on through
// the heads holding its content, a decision's through the newest revisions
// holding the content it keeps. The contents moved out of the idea are not on
// its line any more: an edit over one of them goes on where that content went
// (its copy, or the idea a decision handed it to), whichever branch the idea
// keeps now.
#include "sync/idea_sync_journal.h"

#include "sync/settled_revision.h"

#include <algorithm>
#include <map>

namespace {

struct UuidOrder {
    bool operator()(const QUuid &a, const QUuid &b) const { return idLess(a, b); }
};

// The devices settled revisions are made under: a cheap look at a revision's
// device before the full check of how it was derived.
const QUuid &copyDevice() {
    static const QUuid device = SettledRevision::copyRoot(QUuid(), IdeaRevision{}).deviceID;
    return device;
}
const QUuid &swapDevice() {
    static const QUuid device = SettledRevision::swap(SharedIdea{}, {}).deviceID;
    return device;
}
const QUuid &followDevice() {
    static const QUuid device = SettledRevision::follow(SharedIdea{}, {}).deviceID;
    return device;
}

} // namespace

IdeaSyncJournal::RevisionKind IdeaSyncJournal::kindOf(const IdeaRevision &revision) const {
    if (const auto known = m_kinds.constFind(revision.id); known != m_kinds.constEnd()) {
        return *known;
    }
    RevisionKind kind = RevisionKind::edit;
    if (SettledRevision::isResolution(revision)) {
        kind = RevisionKind::resolution;
    } else if (SettledRevision::isDecision(revision)) {
        kind = RevisionKind::decision;
    }
    // Revision ids are never reused, so what a revision is stays known.
    m_kinds.insert(revision.id, kind);
    return kind;
}

const IdeaRevision &IdeaSyncJournal::revision(const QUuid &id) const {
    return m_revisions.at(m_index.value(id));
}

QList<QUuid> IdeaSyncJournal::lineParents(const IdeaRevision &revision) const {
    switch (kindOf(revision)) {
    case RevisionKind::edit:
        return revision.parents;
    case RevisionKind::resolution: {
        QList<QUuid> kept;
        for (const QUuid &parent : revision.parents) {
            if (this->revision(parent).idea.sameContent(revision.idea)) {
                kept.append(parent);
            }
        }
        return kept.isEmpty() ? revision.parents : kept;
    }
    case RevisionKind::decision: {
        // The newest revisions before it that hold what it keeps.
        QList<QUuid> sources;
        QSet<QUuid> seen;
        QList<QUuid> pending = revision.parents;
        while (!pending.isEmpty()) {
            const QUuid id = pending.takeLast();
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            const IdeaRevision &earlier = this->revision(id);
            if (earlier.idea.sameContent(revision.idea)) {
                sources.append(id);
            } else {
                pending.append(earlier.parents);
            }
        }
        std::sort(sources.begin(), sources.end(), idLess);
        return sources;
    }
    }
    return revision.parents;
}

QSet<QUuid> IdeaSyncJournal::historyOf(const IdeaRevision &head) const {
    return reachedFrom({head.id});
}

QSet<QUuid> IdeaSyncJournal::lineOf(const IdeaRevision &head) const {
    QSet<QUuid> line;
    QList<QUuid> pending{head.id};
    while (!pending.isEmpty()) {
        const QUuid id = pending.takeLast();
        if (line.contains(id)) {
            continue;
        }
        line.insert(id);
        pending.append(lineParents(revision(id)));
    }
    return line;
}

IdeaSyncJournal::Branch IdeaSyncJournal::branchApart(const IdeaRevision &head, const QSet<QUuid> &line,
                                                     const QSet<QUuid> &common) const {
    const QUuid ideaID = head.idea.id;
    Branch branch{&head, SettledRevision::copyID(ideaID, head.idea), &head};
    bool found = false;
    for (const QUuid &id : line) {
        if (common.contains(id)) {
            continue;
        }
        const IdeaRevision &candidate = revision(id);
        const QList<QUuid> parents = lineParents(candidate);
        const bool start = std::none_of(parents.begin(), parents.end(), [&](const QUuid &parent) {
            return line.contains(parent) && !common.contains(parent);
        });
        if (!start) {
            continue;
        }
        const QUuid key = SettledRevision::copyID(ideaID, candidate.idea);
        if (!found || idLess(key, branch.key) || (key == branch.key && idLess(id, branch.start->id))) {
            branch.key = key;
            branch.start = &candidate;
            found = true;
        }
    }
    return branch;
}

bool IdeaSyncJournal::changedNothing(const IdeaRevision &head, const QSet<QUuid> &history,
                                     const IdeaRevision &other, const QSet<QUuid> &otherHistory) const {
    if (head.idea.sameContent(other.idea)) {
        return false;
    }
    const QSet<QUuid> shared = history & otherHistory;
    if (shared.isEmpty()) {
        // Two first revisions share no history: there any earlier content counts.
        return std::any_of(otherHistory.begin(), otherHistory.end(), [&](const QUuid &id) {
            return id != other.id && revision(id).idea.sameContent(head.idea);
        });
    }
    QSet<QUuid> superseded;
    for (const QUuid &id : shared) {
        for (const QUuid &parent : revision(id).parents) {
            superseded.insert(parent);
        }
    }
    return std::any_of(shared.begin(), shared.end(), [&](const QUuid &id) {
        return !superseded.contains(id) && revision(id).idea.sameContent(head.idea);
    });
}

bool IdeaSyncJournal::madeAgain(const IdeaRevision &head, const IdeaRevision &other,
                                const QSet<QUuid> &otherHistory) const {
    if (kindOf(head) != RevisionKind::edit || head.idea.sameContent(other.idea)) {
        return false;
    }
    const QSet<QUuid> parents(head.parents.begin(), head.parents.end());
    return std::any_of(otherHistory.begin(), otherHistory.end(), [&](const QUuid &id) {
        const IdeaRevision &twin = revision(id);
        return id != other.id && kindOf(twin) == RevisionKind::edit && twin.idea.sameContent(head.idea) &&
               QSet<QUuid>(twin.parents.begin(), twin.parents.end()) == parents;
    });
}

bool IdeaSyncJournal::superseded(const IdeaRevision &head, const QList<const IdeaRevision *> &heads,
                                 const QHash<QUuid, QSet<QUuid>> &histories) const {
    const QSet<QUuid> history = histories.value(head.id);
    return std::any_of(heads.begin(), heads.end(), [&](const IdeaRevision *other) {
        if (other == &head) {
            return false;
        }
        const QSet<QUuid> otherHistory = histories.value(other->id);
        if (changedNothing(head, history, *other, otherHistory)) {
            return true;
        }
        // The same change made on two machines counts as made once, so the other
        // machine's later change of it wins; unless that change only went back
        // to what this head changed from (an archive undone), which this head
        // then made again.
        return madeAgain(head, *other, otherHistory) && !changedNothing(*other, otherHistory, head, history);
    });
}

IdeaSyncJournal::Settlement IdeaSyncJournal::settle(const QList<const IdeaRevision *> &heads) const {
    if (heads.size() == 1) {
        return {heads.constFirst(), {}};
    }
    const QHash<QUuid, Settlement> &all = settlements();
    if (const auto settled = all.constFind(heads.constFirst()->idea.id); settled != all.constEnd()) {
        return *settled;
    }
    return settleHeads(heads, nullptr);
}

const QHash<QUuid, IdeaSyncJournal::Settlement> &IdeaSyncJournal::settlements() const {
    if (m_settlements) {
        return *m_settlements;
    }
    QHash<QUuid, Settlement> settled;
    // What must stay shown of each content settling set aside because another
    // idea shows it, and the head that holds it in the first idea (by id) to do so.
    QHash<QString, const IdeaRevision *> setAside;
    for (const QUuid &ideaID : m_forked) {
        QList<SetAside> counted;
        settled.insert(ideaID, settleHeads(headsOf(ideaID), &counted));
        for (const SetAside &aside : std::as_const(counted)) {
            const QString key = shownKey(aside.head->idea, aside.textAlone);
            const auto known = setAside.constFind(key);
            if (known == setAside.constEnd() || idLess(ideaID, (*known)->idea.id) ||
                (ideaID == (*known)->idea.id && idLess(aside.head->id, (*known)->id))) {
                setAside.insert(key, aside.head);
            }
        }
    }
    if (!setAside.isEmpty()) {
        // Ideas that count on each other to show a content would both drop it:
        // what no idea shows once every idea has settled goes on in a copy of
        // the first idea that set it aside.
        const auto show = [&](const SharedIdea &idea) {
            setAside.remove(shownKey(idea, false));
            setAside.remove(shownKey(idea, true));
        };
        for (auto it = m_byIdea.cbegin(); it != m_byIdea.cend() && !setAside.isEmpty(); ++it) {
            if (!m_forked.contains(it.key())) {
                show(headsOf(it.key()).constFirst()->idea);
            }
        }
        for (auto it = settled.cbegin(); it != settled.cend() && !setAside.isEmpty(); ++it) {
            show(it->kept->idea);
            for (const Moved &moved : it->others) {
                // Moved into an idea that holds it already, it is shown as that idea settles.
                if (!m_byIdea.contains(moved.copy) || !showsNow(moved.copy, moved.head->idea)) {
                    show(moved.head->idea);
                }
            }
        }
        QStringList unshown = setAside.keys();
        std::sort(unshown.begin(), unshown.end());
        for (const QString &key : std::as_const(unshown)) {
            const auto aside = setAside.constFind(key);
            if (aside == setAside.constEnd()) {
                continue;
            }
            const IdeaRevision *head = *aside;
            QUuid copy = SettledRevision::copyID(head->idea.id, head->idea);
            while (m_byIdea.contains(copy)) {
                copy = SettledRevision::nextCopyID(copy, head->idea);
            }
            settled[head->idea.id].others.append(Moved{head, copy, head});
            show(head->idea);
        }
    }
    m_settlements = std::move(settled);
    return *m_settlements;
}

IdeaSyncJournal::Settlement IdeaSyncJournal::settleHeads(const QList<const IdeaRevision *> &heads,
                                                         QList<SetAside> *countedOn) const {
    QHash<QUuid, QSet<QUuid>> lines;
    QHash<QUuid, QSet<QUuid>> histories;
    for (const IdeaRevision *head : heads) {
        lines.insert(head->id, lineOf(*head));
        histories.insert(head->id, historyOf(*head));
    }
    // A head that holds the content its line shared last with another head,
    // which has moved on from it, changed nothing that needs keeping: a queued
    // idea whose dates moved, an archive undone, an old version that came back.
    QList<const IdeaRevision *> live;
    for (const IdeaRevision *head : heads) {
        if (!superseded(*head, heads, histories)) {
            live.append(head);
        }
    }
    if (live.isEmpty()) {
        live = heads;
    }
    // A head whose content a copy of the idea holds already (the same change
    // made on two machines, one of which saw it moved out) is shown there.
    if (live.size() > 1) {
        const QUuid ideaID = heads.constFirst()->idea.id;
        QList<const IdeaRevision *> unshown;
        // So is one repeating what another idea keeps by a machine's decision:
        // that idea shows it, and the decision gave this one something else.
        // Archived or not: an archive or restore of that text made where the
        // decision took it from goes with the decision.
        const auto keptElsewhere = [&](const IdeaRevision &head) {
            SharedIdea either = head.idea;
            for (const bool archived : {false, true}) {
                either.archived = archived;
                const QList<QUuid> ideas = decidedContents().values(contentKey(either));
                if (std::any_of(ideas.begin(), ideas.end(), [&](const QUuid &id) { return id != ideaID; })) {
                    return true;
                }
            }
            return false;
        };
        // A copy named after the content the head went on from shows it when
        // that copy's branch made the same change (an archive on two machines).
        // Only when it shows it now: a copy named after the idea's own content
        // holds the branch that started there, which may have gone on since.
        // Only a copy is made again (under an id derived from its own).
        const QList<qsizetype> own = m_byIdea.value(ideaID);
        const bool aCopy = std::any_of(own.begin(), own.end(), [&](qsizetype position) {
            return m_revisions.at(position).deviceID == copyDevice();
        });
        // A decided head (an archive or restore of a decided text) counts as
        // shown only in a copy that started from that very change: a copy
        // archived later may be another machine's kept idea.
        const auto shownInCopy = [&](const IdeaRevision &head, bool textAlone) {
            const QSet<QUuid> &history = histories[head.id];
            const bool decided = isDecided(head);
            const auto startedAs = [&](const QUuid &copy) {
                const IdeaRevision *root = copyRootOf(copy);
                return root && root->idea.sameContent(head.idea);
            };
            const auto shows = [&](QUuid copy, bool textAlone) {
                // Or where that copy's branch went on from there with the same
                // change (a restore the copy settled into a copy of its own).
                if (!decided && !textAlone) {
                    copy = wentOnTo(copy, head.idea);
                }
                const QList<const IdeaRevision *> copyHeads = headsOf(copy);
                return std::any_of(copyHeads.begin(), copyHeads.end(),
                                   [&](const IdeaRevision *copyHead) {
                                       return textAlone ? copyHead->idea.sameText(head.idea)
                                                        : copyHead->idea.sameContent(head.idea);
                                   }) &&
                       (!decided || startedAs(copy));
            };
            // Or the copy a keeping machine made again of this copy's text,
            // archived or not: like a decision, its keeping takes an archive or
            // restore of the text made elsewhere.
            if (textAlone && !aCopy) {
                return false;
            }
            return std::any_of(history.begin(), history.end(), [&](const QUuid &id) {
                const SharedIdea &content = revision(id).idea;
                return textAlone ? shows(SettledRevision::nextCopyID(ideaID, content), true)
                                 : shows(SettledRevision::copyID(ideaID, content), false);
            });
        };
        // So is one repeating what a decision of this idea refused and handed
        // to another idea, which shows it still: the same archive or restore
        // made on a machine that had not seen the decision. Only an edit: a
        // machine's decision stands.
        const auto handedElsewhere = [&](const IdeaRevision &head) {
            if (kindOf(head) != RevisionKind::edit) {
                return false;
            }
            const bool refusedHere = std::any_of(own.begin(), own.end(), [&](qsizetype position) {
                const IdeaRevision &decision = m_revisions.at(position);
                return kindOf(decision) == RevisionKind::decision && !decision.idea.sameContent(head.idea) &&
                       std::any_of(decision.parents.begin(), decision.parents.end(),
                                   [&](const QUuid &id) { return revision(id).idea.sameContent(head.idea); });
            });
            if (!refusedHere) {
                return false;
            }
            return std::any_of(m_revisions.begin(), m_revisions.end(), [&](const IdeaRevision &swap) {
                if (swap.deviceID != swapDevice() || swap.idea.id == ideaID ||
                    !swap.idea.sameContent(head.idea) || !SettledRevision::isSwap(swap)) {
                    return false;
                }
                return showsNow(wentOnTo(swap.idea.id, head.idea), head.idea);
            });
        };
        // The idea this copy came from and the content it started from, looked
        // up once and only when asked.
        struct Origin {
            QUuid idea;
            SharedIdea start;
        };
        std::optional<std::optional<Origin>> origin;
        const auto originOf = [&]() -> const std::optional<Origin> & {
            if (!origin) {
                origin.emplace();
                if (const IdeaRevision *root = copyRootOf(ideaID)) {
                    const SharedIdea &start = root->idea;
                    for (auto it = m_byIdea.cbegin(); it != m_byIdea.cend(); ++it) {
                        if (it.key() != ideaID && SettledRevision::copyID(it.key(), start) == ideaID) {
                            *origin = Origin{it.key(), start};
                            break;
                        }
                    }
                }
            }
            return *origin;
        };
        // A copy whose head went back to the text the copy started from shows
        // it where the copy came from, when that idea shows it now: the same
        // restore or archive made there on another machine.
        const auto shownInOrigin = [&](const IdeaRevision &head) {
            const std::optional<Origin> &from = originOf();
            if (!from || !from->start.sameText(head.idea)) {
                return false;
            }
            return showsNow(from->idea, head.idea);
        };
        // A branch that the idea the copy came from moved into a copy of its
        // own goes on there: a machine that saw fewer heads of that idea put it
        // in this copy instead.
        const auto shownInSibling = [&](const IdeaRevision &head) {
            const std::optional<Origin> &from = originOf();
            if (!from) {
                return false;
            }
            const QUuid sibling = SettledRevision::copyID(from->idea, head.idea);
            if (sibling != ideaID && everHeld(sibling, head.idea)) {
                return true;
            }
            // Or the copy an idea made of a content the head went on from in
            // this copy, showing the head's content now: the same change made
            // there on a machine that saw that content go on in a copy of its
            // own (the copy a keeping machine made of a text a decision handed
            // here).
            const QSet<QUuid> &history = histories[head.id];
            for (const QUuid &id : history) {
                const IdeaRevision &earlier = revision(id);
                if (earlier.idea.id != ideaID || earlier.idea.sameContent(head.idea)) {
                    continue;
                }
                for (auto it = m_byIdea.cbegin(); it != m_byIdea.cend(); ++it) {
                    const QUuid named = SettledRevision::copyID(it.key(), earlier.idea);
                    if (it.key() == ideaID || named == ideaID || !m_byIdea.contains(named)) {
                        continue;
                    }
                    if (showsNow(named, head.idea) && everHeld(it.key(), earlier.idea)) {
                        return true;
                    }
                }
            }
            return false;
        };
        // Two follows of one branch, one of a content the branch was edited
        // from where the copy came from, the other of that edit: a machine
        // that followed before it saw the edit. The edit stands.
        const auto overtaken = [&](const IdeaRevision &head) {
            const std::optional<Origin> &from = originOf();
            if (head.deviceID != followDevice() || !from) {
                return false;
            }
            const QList<qsizetype> there = m_byIdea.value(from->idea);
            return std::any_of(live.begin(), live.end(), [&](const IdeaRevision *other) {
                if (other == &head || other->deviceID != followDevice() ||
                    other->idea.sameContent(head.idea)) {
                    return false;
                }
                return std::any_of(there.begin(), there.end(), [&](qsizetype position) {
                    const IdeaRevision &edit = m_revisions.at(position);
                    return kindOf(edit) == RevisionKind::edit && edit.deviceID != followDevice() &&
                           edit.idea.sameContent(other->idea) &&
                           std::any_of(edit.parents.begin(), edit.parents.end(), [&](const QUuid &id) {
                               return revision(id).idea.sameContent(head.idea);
                           });
                });
            });
        };
        QList<SetAside> counted;
        for (const IdeaRevision *head : std::as_const(live)) {
            // An overtaken follow was replaced by a later edit of its branch;
            // the others count on another idea to show their content.
            const bool decided = isDecided(*head);
            if (!decided && overtaken(*head)) {
                continue;
            }
            const bool edit = kindOf(*head) == RevisionKind::edit;
            const bool exactly = decided ? edit && (shownInCopy(*head, false) || handedElsewhere(*head))
                                         : shownInCopy(*head, false) || handedElsewhere(*head) ||
                                               shownInOrigin(*head) || shownInSibling(*head);
            const bool byText = !exactly && (decided ? edit && shownInCopy(*head, true)
                                                     : keptElsewhere(*head) || shownInCopy(*head, true));
            if (!exactly && !byText) {
                unshown.append(head);
            } else {
                counted.append(SetAside{head, byText});
            }
        }
        if (!unshown.isEmpty()) {
            live = unshown;
            if (countedOn) {
                countedOn->append(counted);
            }
        }
    }
    Settlement settlement;
    // An edit made over a content that an earlier settlement or decision moved
    // into a copy goes on in that copy, whichever branch the idea keeps now.
    QList<const IdeaRevision *> staying;
    for (const IdeaRevision *head : std::as_const(live)) {
        if (const std::optional<QUuid> copy = carriedInto(*head)) {
            settlement.others.append(Moved{head, *copy, nullptr});
        } else {
            staying.append(head);
        }
    }
    if (staying.isEmpty()) {
        // Every live head goes on elsewhere: the idea keeps what a head set
        // aside above holds (a decided text, a change of dates) rather than an
        // edit that belongs in another idea.
        QList<const IdeaRevision *> aside;
        for (const IdeaRevision *head : heads) {
            if (!live.contains(head) && !carriedInto(*head)) {
                aside.append(head);
            }
        }
        if (!aside.isEmpty()) {
            Settlement one;
            place(aside, lines, std::nullopt, one);
            staying.append(one.kept);
        }
    }
    if (staying.isEmpty()) {
        settlement.others.clear();
        staying = live;
    }
    place(staying, lines, std::nullopt, settlement);

    // A content is shown once: a branch that ends where the idea or another
    // branch does makes no copy of it, nor carries it into the copy it went on
    // in (two machines that restored one archived idea).
    QList<Moved> others;
    QList<QUuid> taken{SettledRevision::copyID(heads.constFirst()->idea.id, settlement.kept->idea)};
    for (const Moved &moved : std::as_const(settlement.others)) {
        const QUuid content = SettledRevision::copyID(heads.constFirst()->idea.id, moved.head->idea);
        if (taken.contains(content)) {
            continue;
        }
        taken.append(content);
        others.append(moved);
    }
    settlement.others = std::move(others);
    return settlement;
}

void IdeaSyncJournal::place(const QList<const IdeaRevision *> &group, const QHash<QUuid, QSet<QUuid>> &lines,
                            const std::optional<Moved> &target, Settlement &settlement,
                            const QSet<QUuid> &alike) const {
    const auto assign = [&](const IdeaRevision *head, const std::optional<Moved> &to) {
        if (!to) {
            settlement.kept = head;
        } else {
            settlement.others.append(Moved{head, to->copy, to->start});
        }
    };
    if (group.size() == 1) {
        assign(group.constFirst(), target);
        return;
    }
    QSet<QUuid> common = lines.value(group.constFirst()->id);
    for (const IdeaRevision *head : group) {
        common &= lines.value(head->id);
    }
    common.unite(alike);
    struct Part {
        QUuid key;
        const IdeaRevision *start = nullptr;
        QList<const IdeaRevision *> members;
        bool decided = false;
        // A copy shown under its head's revision id, as copies were before.
        bool apart = false;
    };
    std::map<QUuid, Part, UuidOrder> parts;
    for (const IdeaRevision *head : group) {
        const Branch branch = branchApart(*head, lines.value(head->id), common);
        Part &part = parts[branch.key];
        if (!part.start || idLess(branch.start->id, part.start->id)) {
            part.start = branch.start;
        }
        part.key = branch.key;
        part.members.append(head);
        part.decided = part.decided || isDecided(*head);
    }
    for (auto &[key, part] : parts) {
        part.apart = part.members.size() == 1 && shownUnderItsRevisionID(*part.members.constFirst());
    }
    const QUuid ideaID = group.constFirst()->idea.id;
    if (parts.size() == 1) {
        // Branches that started from one content alike (an idea archived on two
        // machines): those starts count as shared, and the branches part where
        // they went on from there, so each goes on where it did before.
        QSet<QUuid> starts;
        for (const IdeaRevision *head : group) {
            if (const Branch branch = branchApart(*head, lines.value(head->id), common);
                !common.contains(branch.start->id) && branch.start != head) {
                starts.insert(branch.start->id);
            }
        }
        if (!starts.isEmpty()) {
            place(group, lines, target, settlement, alike + starts);
            return;
        }
        // Otherwise each head stands alone,
        // the idea keeping the content whose copy id is smallest.
        QList<const IdeaRevision *> heads = group;
        std::sort(heads.begin(), heads.end(), [&](const IdeaRevision *a, const IdeaRevision *b) {
            if (isDecided(*a) != isDecided(*b)) {
                return isDecided(*a);
            }
            const QUuid ka = SettledRevision::copyID(ideaID, a->idea);
            const QUuid kb = SettledRevision::copyID(ideaID, b->idea);
            return ka != kb ? idLess(ka, kb) : idLess(a->id, b->id);
        });
        assign(heads.constFirst(), target);
        for (qsizetype i = 1; i < heads.size(); ++i) {
            const IdeaRevision *head = heads.at(i);
            const QUuid copy =
                shownUnderItsRevisionID(*head) ? head->id : SettledRevision::copyID(ideaID, head->idea);
            assign(head, Moved{head, copy, head});
        }
        return;
    }
    // The idea keeps a decided branch, else the branch whose start gives the
    // smallest copy id: a choice every machine makes alike whichever heads it
    // has seen, since a branch's start stays where it is. A copy shown under a
    // head's revision id stays that copy where another branch can be kept.
    const bool anyDecided =
        std::any_of(parts.begin(), parts.end(), [](const auto &p) { return p.second.decided; });
    const bool anyTogether =
        std::any_of(parts.begin(), parts.end(), [](const auto &p) { return !p.second.apart; });
    const Part *kept = nullptr;
    for (const auto &[key, part] : parts) {
        if ((anyDecided && !part.decided) || (anyTogether && part.apart)) {
            continue;
        }
        kept = &part;
        break;
    }
    place(kept->members, lines, target, settlement, alike);
    for (const auto &[key, part] : parts) {
        if (&part == kept) {
            continue;
        }
        const IdeaRevision *only = part.members.constFirst();
        Moved to{only, only->id, only};
        if (!part.apart) {
            QSet<QUuid> branch;
            for (const IdeaRevision *member : part.members) {
                branch.unite(lines.value(member->id) - common);
            }
            to = homeOf(*only, part.key, *part.start, branch);
        }
        place(part.members, lines, to, settlement, alike);
    }
}

QUuid IdeaSyncJournal::wentOnTo(QUuid ideaID, const SharedIdea &content) const {
    for (int hop = 0; hop < 8; ++hop) {
        if (showsNow(ideaID, content)) {
            break;
        }
        std::optional<QUuid> next;
        if (const QUuid named = SettledRevision::copyID(ideaID, content); everHeld(named, content)) {
            next = named;
        } else {
            // The content went on in a branch, whose copy is named after the
            // content that branch started from.
            for (const qsizetype position : m_byIdea.value(ideaID)) {
                const QUuid copy = SettledRevision::copyID(ideaID, m_revisions.at(position).idea);
                if (copy != ideaID && (!next || idLess(copy, *next)) && everHeld(copy, content)) {
                    next = copy;
                }
            }
        }
        if (!next) {
            break;
        }
        ideaID = *next;
    }
    return ideaID;
}

const IdeaRevision *IdeaSyncJournal::copyRootOf(const QUuid &ideaID) const {
    for (const qsizetype position : m_byIdea.value(ideaID)) {
        const IdeaRevision &root = m_revisions.at(position);
        if (root.deviceID == copyDevice() && root.parents.isEmpty()) {
            return &root;
        }
    }
    return nullptr;
}

bool IdeaSyncJournal::showsNow(const QUuid &ideaID, const SharedIdea &content) const {
    const QList<const IdeaRevision *> heads = headsOf(ideaID);
    return std::any_of(heads.begin(), heads.end(),
                       [&](const IdeaRevision *head) { return head->idea.sameContent(content); });
}

bool IdeaSyncJournal::everHeld(const QUuid &ideaID, const SharedIdea &content) const {
    const QList<qsizetype> positions = m_byIdea.value(ideaID);
    return std::any_of(positions.begin(), positions.end(), [&](qsizetype position) {
        return m_revisions.at(position).idea.sameContent(content);
    });
}

std::optional<QUuid> IdeaSyncJournal::carriedInto(const IdeaRevision &head) const {
    if (kindOf(head) != RevisionKind::edit) {
        return std::nullopt;
    }
    const QUuid ideaID = head.idea.id;
    // Where the content went on may be this very idea (it is the copy made of
    // that content): the edit then settles here with the other heads, not in a
    // move into itself, which would drop it.
    const auto elsewhere = [&](const QUuid &to) -> std::optional<QUuid> {
        if (to == ideaID) {
            return std::nullopt;
        }
        return to;
    };
    // The revisions a settlement or decision of the idea left behind: their
    // contents went on elsewhere.
    QSet<QUuid> movedOut;
    for (const qsizetype position : m_byIdea.value(ideaID)) {
        const IdeaRevision &settled = m_revisions.at(position);
        if (kindOf(settled) == RevisionKind::edit) {
            continue;
        }
        for (const QUuid &parent : settled.parents) {
            if (!revision(parent).idea.sameContent(settled.idea)) {
                movedOut.insert(parent);
            }
        }
    }
    if (movedOut.isEmpty()) {
        return std::nullopt;
    }
    // A settled revision left behind leaves behind the revisions it kept too.
    QList<QUuid> spreading(movedOut.begin(), movedOut.end());
    while (!spreading.isEmpty()) {
        const IdeaRevision &left = revision(spreading.takeLast());
        if (kindOf(left) == RevisionKind::edit) {
            continue;
        }
        for (const QUuid &id : lineParents(left)) {
            if (!movedOut.contains(id) && revision(id).idea.sameContent(left.idea)) {
                movedOut.insert(id);
                spreading.append(id);
            }
        }
    }
    // A revision left behind that only moved the dates of the one before it
    // (a machine that queued the idea) took that content along: a change made
    // right over that one goes with it too.
    QSet<QUuid> datedOut;
    for (const QUuid &id : std::as_const(movedOut)) {
        const IdeaRevision &left = revision(id);
        if (kindOf(left) != RevisionKind::edit) {
            continue;
        }
        for (const QUuid &parent : left.parents) {
            if (revision(parent).idea.sameContent(left.idea)) {
                datedOut.insert(parent);
            }
        }
    }
    // Back along the head's own edits to the first of them.
    QSet<QUuid> seen;
    QList<QUuid> pending = head.parents;
    while (!pending.isEmpty()) {
        const QUuid id = pending.takeFirst();
        if (seen.contains(id)) {
            continue;
        }
        seen.insert(id);
        const IdeaRevision &earlier = revision(id);
        if (movedOut.contains(id) || (datedOut.contains(id) && head.parents.contains(id))) {
            // The copy that holds its content, named after it or a content it went on from.
            QSet<QUuid> visited;
            QList<QUuid> history{id};
            while (!history.isEmpty()) {
                const IdeaRevision &source = revision(history.takeFirst());
                if (visited.contains(source.id)) {
                    continue;
                }
                visited.insert(source.id);
                const QUuid copy = SettledRevision::copyID(ideaID, source.idea);
                if (everHeld(copy, earlier.idea)) {
                    return elsewhere(wentOnTo(copy, earlier.idea));
                }
                history.append(source.parents);
            }
            // Or the idea a decision handed it to in place of a copy.
            std::optional<QUuid> swapped;
            for (const IdeaRevision &candidate : m_revisions) {
                if (candidate.deviceID == swapDevice() && candidate.idea.id != ideaID &&
                    (!swapped || idLess(candidate.idea.id, *swapped)) &&
                    candidate.idea.sameContent(earlier.idea) && SettledRevision::isSwap(candidate)) {
                    swapped = candidate.idea.id;
                }
            }
            if (swapped) {
                return elsewhere(wentOnTo(*swapped, earlier.idea));
            }
            return swapped;
        }
        if (kindOf(earlier) == RevisionKind::edit) {
            pending.append(earlier.parents);
        }
    }
    return std::nullopt;
}

QList<QUuid> IdeaSyncJournal::followParents(const QUuid &copy, const IdeaRevision &head,
                                            const QList<IdeaRevision> &pending) const {
    // What the copy already holds of the branch: its start and earlier follows,
    // found by their contents. An edit made in the copy is none of them and
    // stays a head beside the follow.
    const QSet<QUuid> line = lineOf(head);
    QList<const IdeaRevision *> matches;
    const auto holdsBranchContent = [&](const IdeaRevision &candidate) {
        return std::any_of(line.begin(), line.end(),
                           [&](const QUuid &id) { return revision(id).idea.sameContent(candidate.idea); });
    };
    if (const auto positions = m_byIdea.constFind(copy); positions != m_byIdea.constEnd()) {
        for (const qsizetype position : *positions) {
            if (holdsBranchContent(m_revisions.at(position))) {
                matches.append(&m_revisions.at(position));
            }
        }
    }
    for (const IdeaRevision &candidate : pending) {
        if (candidate.idea.id == copy && !m_index.contains(candidate.id) && holdsBranchContent(candidate)) {
            matches.append(&candidate);
        }
    }
    // The newest of them: those no other match descends from.
    QSet<QUuid> below;
    for (const IdeaRevision *match : std::as_const(matches)) {
        QList<QUuid> walk = match->parents;
        while (!walk.isEmpty()) {
            const QUuid id = walk.takeLast();
            if (below.contains(id)) {
                continue;
            }
            below.insert(id);
            if (const auto known = m_index.constFind(id); known != m_index.constEnd()) {
                walk.append(m_revisions.at(*known).parents);
            }
        }
    }
    QList<QUuid> parents;
    for (const IdeaRevision *match : std::as_const(matches)) {
        if (!below.contains(match->id) && !parents.contains(match->id)) {
            parents.append(match->id);
        }
    }
    std::sort(parents.begin(), parents.end(), idLess);
    return parents;
}

IdeaSyncJournal::Moved IdeaSyncJournal::homeOf(const IdeaRevision &head, const QUuid &key,
                                               const IdeaRevision &start, const QSet<QUuid> &branch) const {
    Moved home{&head, key, &start};
    if (m_byIdea.contains(key)) {
        return home;
    }
    // A decision hands the content it refuses to an idea that repeated what it
    // keeps: the branch goes on there, unless a machine's decision keeps
    // another text there now and would only hand it back.
    for (const IdeaRevision &candidate : m_revisions) {
        if (candidate.deviceID != swapDevice() || candidate.idea.id == head.idea.id ||
            (!home.start && !idLess(candidate.idea.id, home.copy)) || !SettledRevision::isSwap(candidate)) {
            continue;
        }
        // Read from its heads, not by settling it: settling it may come back here.
        const QList<const IdeaRevision *> candidateHeads = headsOf(candidate.idea.id);
        if (std::any_of(candidateHeads.begin(), candidateHeads.end(),
                        [&](const IdeaRevision *h) { return isDecided(*h); })) {
            continue;
        }
        // Nor one the head's content was moved out of or went on from there:
        // it would follow over what that idea left behind and fall away again.
        if (std::none_of(candidateHeads.begin(), candidateHeads.end(),
                         [&](const IdeaRevision *h) { return h->idea.sameContent(head.idea); }) &&
            everHeld(candidate.idea.id, head.idea)) {
            continue;
        }
        // Nor one whose handed content went on from there into this very idea:
        // the branch grew here, and that idea would only hand it back.
        if (std::any_of(branch.begin(), branch.end(),
                        [&](const QUuid &id) { return revision(id).idea.sameContent(candidate.idea); }) &&
            wentOnTo(candidate.idea.id, candidate.idea) != head.idea.id) {
            home = Moved{&head, candidate.idea.id, nullptr};
        }
    }
    return home;
}

QList<IdeaRevision> IdeaSyncJournal::copyRevisions(const Moved &moved,
                                                   const QList<IdeaRevision> &pending) const {
    QList<IdeaRevision> batch;
    if (moved.copy == moved.head->id) {
        // A copy shown under its head's revision id, as copies were before.
        if (!m_byIdea.contains(moved.copy)) {
            batch.append(SettledRevision::copyRoot(moved.copy, *moved.head));
        }
        return batch;
    }
    if (moved.start) {
        const IdeaRevision root = SettledRevision::copyRoot(moved.copy, *moved.start);
        const bool rootKnown =
            m_index.contains(root.id) || std::any_of(pending.begin(), pending.end(),
                                                     [&](const IdeaRevision &r) { return r.id == root.id; });
        if (!rootKnown) {
            batch.append(root);
        }
        if (moved.head == moved.start) {
            return batch;
        }
    }
    // The copy shows the head's content already: nothing to follow.
    if (showsNow(moved.copy, moved.head->idea)) {
        return batch;
    }
    QList<IdeaRevision> known = pending;
    known.append(batch);
    SharedIdea state = moved.head->idea;
    state.id = moved.copy;
    batch.append(SettledRevision::follow(state, followParents(moved.copy, *moved.head, known)));
    return batch;
}

QString IdeaSyncJournal::shownKey(const SharedIdea &idea, bool textAlone) {
    return textAlone ? QStringLiteral("text:") + idea.text.normalized(QString::NormalizationForm_C)
                     : contentKey(idea);
}

QString IdeaSyncJournal::contentKey(const SharedIdea &idea) {
    return (idea.archived ? QStringLiteral("archived:") : QStringLiteral("shown:")) +
           idea.text.normalized(QString::NormalizationForm_C);
}

const QMultiHash<QString, QUuid> &IdeaSyncJournal::decidedContents() const {
    if (!m_decidedContents) {
        QMultiHash<QString, QUuid> contents;
        for (auto it = m_byIdea.cbegin(); it != m_byIdea.cend(); ++it) {
            const QList<const IdeaRevision *> heads = headsOf(it.key());
            if (!m_forked.contains(it.key())) {
                const IdeaRevision &head = *heads.constFirst();
                if (isDecided(head)) {
                    contents.insert(contentKey(head.idea), it.key());
                } else if (std::none_of(it.value().begin(), it.value().end(), [&](qsizetype position) {
                               return kindOf(m_revisions.at(position)) == RevisionKind::decision;
                           })) {
                    continue;
                }
                // A text a decision refused that a machine keeps shows in the
                // copy named after it while that copy holds it unchanged, also
                // once a later edit took the decided text on. Archived or not:
                // the keeping machine names the copy after its text as its
                // store shows it.
                QSet<QString> refused;
                for (const qsizetype position : it.value()) {
                    for (const bool flipped : {false, true}) {
                        SharedIdea earlier = m_revisions.at(position).idea;
                        earlier.archived = earlier.archived != flipped;
                        const QString key = contentKey(earlier);
                        if (earlier.sameContent(head.idea) || refused.contains(key)) {
                            continue;
                        }
                        refused.insert(key);
                        // Or under an id derived from that one, where a copy
                        // named so went on to another text before.
                        for (QUuid copy = SettledRevision::copyID(it.key(), earlier); m_byIdea.contains(copy);
                             copy = SettledRevision::nextCopyID(copy, earlier)) {
                            const QList<const IdeaRevision *> copyHeads = headsOf(copy);
                            if (!m_forked.contains(copy) &&
                                copyHeads.constFirst()->idea.sameContent(earlier)) {
                                contents.insert(key, copy);
                                break;
                            }
                        }
                    }
                }
                continue;
            }
            // An idea still to settle shows what its decided heads keep, but
            // one that another head moved on from.
            QHash<QUuid, QSet<QUuid>> histories;
            for (const IdeaRevision *head : heads) {
                if (!isDecided(*head)) {
                    continue;
                }
                if (histories.isEmpty()) {
                    for (const IdeaRevision *any : heads) {
                        histories.insert(any->id, historyOf(*any));
                    }
                }
                if (!superseded(*head, heads, histories)) {
                    contents.insert(contentKey(head->idea), it.key());
                }
            }
        }
        m_decidedContents = std::move(contents);
    }
    return *m_decidedContents;
}

bool IdeaSyncJournal::settleConflicts() {
    const quint64 before = m_generation;
    // A follow can fork a copy edited meanwhile, which settles in the next round.
    for (int round = 0; round < 8 && !m_forked.isEmpty(); ++round) {
        QList<QUuid> forked(m_forked.begin(), m_forked.end());
        std::sort(forked.begin(), forked.end(), idLess);
        QList<std::pair<QUuid, Settlement>> settlements;
        for (const QUuid &ideaID : std::as_const(forked)) {
            settlements.append({ideaID, settle(headsOf(ideaID))});
        }
        // A head moved into an idea that settles in this round too would be
        // placed by what that idea held before: it waits for the next round,
        // unless every idea would wait.
        const auto movesIntoSettling = [&](const Settlement &settlement) {
            return std::any_of(settlement.others.begin(), settlement.others.end(),
                               [&](const Moved &moved) { return m_forked.contains(moved.copy); });
        };
        QList<bool> waits;
        for (const auto &one : std::as_const(settlements)) {
            waits.append(movesIntoSettling(one.second));
        }
        const bool allWait = !waits.contains(false);
        QList<IdeaRevision> batch;
        for (qsizetype i = 0; i < settlements.size(); ++i) {
            const auto &[ideaID, settlement] = settlements.at(i);
            if (waits.at(i) && !allWait) {
                continue;
            }
            batch.append(SettledRevision::resolution(settlement.kept->idea, headIDs(ideaID)));
            for (const Moved &moved : settlement.others) {
                batch.append(copyRevisions(moved, batch));
            }
        }
        const quint64 roundStart = m_generation;
        // Derived from revisions that passed the merge's checks: they pass them too.
        (void)merge(batch);
        if (m_generation == roundStart) {
            break;
        }
    }
    return m_generation != before;
}
