#include "sync/idea_sync_session.h"

#include "platform/atomic_private_file.h"
#include "platform/cloud/cloud_record_file.h"
#include "platform/uuid.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>

namespace {

// Keeps the flag set for exactly as long as the pass runs, whichever way it ends.
class PassFlag {
public:
    explicit PassFlag(bool &flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~PassFlag() { m_flag = false; }
    PassFlag(const PassFlag &) = delete;
    PassFlag &operator=(const PassFlag &) = delete;

private:
    bool &m_flag;
};

} // namespace

IdeaSyncSession::IdeaSyncSession(IdeaSyncJournal journal, QString journalPath,
                                 std::shared_ptr<IdeaRevisionTransport> transport, bool onDisk)
    : m_journal(std::move(journal))
    , m_journalPath(std::move(journalPath))
    , m_transport(std::move(transport)) {
    if (onDisk) {
        m_persisted = m_journal.generation();
    }
    // A journal that has fetched nothing cannot tell which local ideas the
    // account holds already: staged now, each would be recorded again beside
    // the account's own revisions. Its ideas wait for the account's revisions,
    // as a joining machine's do.
    if (!m_journal.accountID() || m_journal.revisions().isEmpty()) {
        m_joinedFrom = m_journal;
    }
}

std::expected<std::optional<IdeaSyncJournal>, IdeaSyncFailure>
IdeaSyncSession::readJournal(const QString &journalPath) {
    if (!QFileInfo::exists(journalPath) && !QFileInfo(journalPath).isSymLink()) {
        return std::nullopt;
    }
    const auto file = CloudRecordFile::read(journalPath);
    if (!file) {
        return std::unexpected(SyncFileError::unreadable);
    }
    auto journal = IdeaSyncJournal::fromJsonBytes(file->bytes);
    if (!journal) {
        if (journal.error().syncError) {
            return std::unexpected(*journal.error().syncError);
        }
        return std::unexpected(SyncFileError::malformed);
    }
    return std::optional(std::move(*journal));
}

std::unique_ptr<IdeaSyncSession> IdeaSyncSession::make(std::optional<IdeaSyncJournal> journal,
                                                       const QString &journalPath,
                                                       std::shared_ptr<IdeaRevisionTransport> transport) {
    const bool onDisk = journal.has_value();
    return std::unique_ptr<IdeaSyncSession>(
        new IdeaSyncSession(onDisk ? std::move(*journal) : IdeaSyncJournal(Uuid::create()), journalPath,
                            std::move(transport), onDisk));
}

std::expected<std::unique_ptr<IdeaSyncSession>, IdeaSyncFailure>
IdeaSyncSession::open(const QString &journalPath, std::shared_ptr<IdeaRevisionTransport> transport) {
    auto journal = readJournal(journalPath);
    if (!journal) {
        return std::unexpected(journal.error());
    }
    return make(std::move(*journal), journalPath, std::move(transport));
}

QCoro::Task<std::expected<void, IdeaSyncFailure>> IdeaSyncSession::persist() {
    if (m_persisted == m_journal.generation()) {
        co_return {};
    }
    const quint64 generation = m_journal.generation();
    const QByteArray bytes = m_journal.toJsonBytes();
    const QString path = m_journalPath;
    // The file is written on the thread pool; the pass is still running meanwhile,
    // so nothing else changes the journal.
    auto future =
        QtConcurrent::run([path, bytes] { return AtomicPrivateFile::write(path, bytes).has_value(); });
    const bool written = co_await future;
    if (!written) {
        co_return std::unexpected(IdeaSyncFailure(SyncFileError::writeFailed));
    }
    m_persisted = generation;
    co_return {};
}

QCoro::Task<std::expected<void, IdeaSyncFailure>> IdeaSyncSession::synchronize(const Steps &steps) {
    if (m_isSynchronizing) {
        co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::synchronizationInProgress));
    }
    PassFlag flag(m_isSynchronizing);
    co_return co_await pass(steps);
}

std::expected<void, IdeaSyncFailure> IdeaSyncSession::stage(const Steps &steps) {
    // A joining machine's ideas are staged once the account's revisions are here.
    if (m_joinedFrom) {
        return {};
    }
    if (auto staged = stageLocal(steps); !staged) {
        return std::unexpected(IdeaSyncFailure(staged.error()));
    }
    m_journal.settleConflicts();
    return {};
}

std::expected<void, IdeaSyncError> IdeaSyncSession::stageLocal(const Steps &steps) {
    const QList<SharedIdea> ideas = steps.readLocal();
    return m_journal.stageLocalChanges(ideas,
                                       steps.editedOver ? steps.editedOver() : QHash<QUuid, QString>{});
}

QList<SharedIdea> IdeaSyncSession::answerRefusals(const Steps &steps) {
    QList<SharedIdea> derived = m_journal.projection();
    if (!steps.refused) {
        return derived;
    }
    const QSet<QUuid> refused = steps.refused(derived);
    if (refused.isEmpty()) {
        return derived;
    }
    QHash<QUuid, SharedIdea> journal;
    for (const SharedIdea &idea : std::as_const(derived)) {
        journal.insert(idea.id, idea);
    }
    const QList<SharedIdea> locals = steps.readLocal();
    QHash<QUuid, SharedIdea> keptHere;
    for (const SharedIdea &idea : locals) {
        if (refused.contains(idea.id)) {
            keptHere.insert(idea.id, idea);
        }
    }
    // Two ideas kept here, each with the text the journal shows in the other:
    // the store shows both texts already, under swapped ids, and a decision on
    // either would only show one of them twice.
    const auto swapped = [&](const SharedIdea &idea) {
        const SharedIdea there = journal.value(idea.id);
        return std::any_of(keptHere.cbegin(), keptHere.cend(), [&](const SharedIdea &other) {
            return other.id != idea.id && journal.contains(other.id) &&
                   journal.value(other.id).sameText(idea) && other.sameText(there);
        });
    };
    QList<SharedIdea> kept;
    for (const SharedIdea &local : locals) {
        if (!refused.contains(local.id)) {
            continue;
        }
        if (swapped(local)) {
            kept.append(local);
        } else if (m_journal.publishDecision(local) == IdeaSyncJournal::Refusal::published) {
            m_keptAnOriginal = true;
        } else {
            kept.append(local);
        }
    }
    // A decision supersedes every head of its idea and makes its copies whole
    // ideas of their own. What it hands to another idea may fork that idea:
    // settled now, so that every idea shown is one the journal holds and a
    // change made to it goes on from its revisions.
    if (m_keptAnOriginal) {
        m_journal.settleConflicts();
    }
    if (kept.isEmpty()) {
        return m_journal.projection();
    }
    // An idea kept here that showed the journal's own text until now may be
    // the one the exchange would show another text in: it is kept as it is too.
    QList<SharedIdea> view = m_journal.viewKeeping(kept);
    for (;;) {
        const QSet<QUuid> displaced = steps.refused(view);
        const qsizetype before = kept.size();
        for (const SharedIdea &local : locals) {
            if (displaced.contains(local.id) &&
                std::none_of(kept.cbegin(), kept.cend(),
                             [&](const SharedIdea &k) { return k.id == local.id; })) {
                kept.append(local);
            }
        }
        if (kept.size() == before) {
            return view;
        }
        view = m_journal.viewKeeping(kept);
    }
}

QCoro::Task<std::expected<void, IdeaSyncFailure>> IdeaSyncSession::pass(const Steps &steps) {
    m_keptAnOriginal = false;
    // Recorded before anything is fetched, but settled only with what the
    // account holds: an edit typed over a text a pass replaced forks its idea
    // here, and settled alone that fork would move texts apart that another
    // machine's decision has moved elsewhere already.
    if (!m_joinedFrom) {
        if (auto staged = stageLocal(steps); !staged) {
            co_return std::unexpected(IdeaSyncFailure(staged.error()));
        }
    }
    if (auto written = co_await persist(); !written) {
        co_return written;
    }
    const auto account = co_await m_transport->accountIdentifier();
    if (!account) {
        co_return std::unexpected(account.error());
    }
    if (auto bound = m_journal.bindAccount(*account); !bound) {
        co_return std::unexpected(IdeaSyncFailure(bound.error()));
    }
    if (auto written = co_await persist(); !written) {
        co_return written;
    }
    const auto fetched = co_await m_transport->fetchRevisions();
    if (!fetched) {
        co_return std::unexpected(fetched.error());
    }
    const auto second = co_await m_transport->accountIdentifier();
    if (!second) {
        co_return std::unexpected(second.error());
    }
    if (*second != *account) {
        co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::accountChanged));
    }
    if (!m_joinedFrom) {
        if (auto staged = stageLocal(steps); !staged) {
            co_return std::unexpected(IdeaSyncFailure(staged.error()));
        }
    }
    if (m_merged.isEmpty() || !fetched->isSharedWith(m_merged)) {
        if (auto merged = m_journal.merge(*fetched); !merged) {
            co_return std::unexpected(IdeaSyncFailure(merged.error()));
        }
        m_merged = *fetched;
    }
    if (m_joinedFrom) {
        if (auto staged = m_journal.stageJoining(steps.readLocal(), *m_joinedFrom); !staged) {
            co_return std::unexpected(IdeaSyncFailure(staged.error()));
        }
        m_joinedFrom.reset();
    }
    m_journal.settleConflicts();
    // Writing the journal lets the user edit the store meanwhile: such an edit is
    // staged before the derived ideas are applied over it.
    while (m_persisted != m_journal.generation()) {
        if (auto written = co_await persist(); !written) {
            co_return written;
        }
        if (auto staged = stage(steps); !staged) {
            co_return staged;
        }
    }

    const QList<SharedIdea> derived = answerRefusals(steps);
    const auto applied = steps.apply(derived);
    if (!applied) {
        co_return std::unexpected(applied.error());
    }
    // An idea the store could not take keeps its last applied state, so it is
    // neither taken for a local edit nor lost, and is offered again next pass.
    m_journal.acknowledgeApplied(derived, *applied);
    if (auto written = co_await persist(); !written) {
        co_return written;
    }

    const auto third = co_await m_transport->accountIdentifier();
    if (!third) {
        co_return std::unexpected(third.error());
    }
    if (*third != *account) {
        co_return std::unexpected(IdeaSyncFailure(IdeaSyncError::accountChanged));
    }
    QList<IdeaRevision> missing;
    // The journal holds every fetched revision: as many means the account has them all.
    if (m_journal.revisions().size() != fetched->size()) {
        QSet<QUuid> fetchedIDs;
        fetchedIDs.reserve(fetched->size());
        for (const IdeaRevision &revision : *fetched) {
            fetchedIDs.insert(revision.id);
        }
        for (const IdeaRevision &revision : m_journal.revisions()) {
            if (!fetchedIDs.contains(revision.id)) {
                missing.append(revision);
            }
        }
    }
    co_return co_await m_transport->upload(missing);
}
