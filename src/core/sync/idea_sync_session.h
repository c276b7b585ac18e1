#pragma once

#include "sync/idea_revision_transport.h"
#include "sync/idea_sync_failure.h"
#include "sync/idea_sync_journal.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// Owns one journal file and one transport and runs sync passes: stages local
// edits, fetches the account's revisions, merges them, hands the derived ideas
// to the store and uploads what the account lacks. Lives on the main thread.
class IdeaSyncSession {
public:
    // The steps a pass is given: read the store's ideas, tell which of a derived
    // list the store would refuse because it keeps its own state of them (an
    // idea handed to Codex; optional), and apply a derived list to it. apply
    // returns the ids of the ideas it had to leave out; those keep what was
    // last applied and are tried again.
    struct Steps {
        std::function<QList<SharedIdea>()> readLocal;
        std::function<QSet<QUuid>(const QList<SharedIdea> &)> refused;
        std::function<std::expected<QSet<QUuid>, IdeaSyncFailure>(const QList<SharedIdea> &)> apply;
        // By idea id, the text a user's edit was typed over, where the store may
        // have been given another text under the typing (optional).
        std::function<QHash<QUuid, QString>()> editedOver;
    };

    // Loads the journal file, or starts a new journal when there is none (nothing
    // is written yet). A file that cannot be read or fails a check gives no
    // session and is left as it is.
    static std::expected<std::unique_ptr<IdeaSyncSession>, IdeaSyncFailure>
    open(const QString &journalPath, std::shared_ptr<IdeaRevisionTransport> transport);
    // open() in two steps, so the blocking read can run off the main thread:
    // the checked journal of the file (none when there is no file), then the session.
    static std::expected<std::optional<IdeaSyncJournal>, IdeaSyncFailure>
    readJournal(const QString &journalPath);
    static std::unique_ptr<IdeaSyncSession> make(std::optional<IdeaSyncJournal> journal,
                                                 const QString &journalPath,
                                                 std::shared_ptr<IdeaRevisionTransport> transport);

    const IdeaSyncJournal &journal() const { return m_journal; }
    // Makes the id of each revision this session stages; random by default.
    void setRevisionIDSource(std::function<QUuid()> source) {
        m_journal.setRevisionIDSource(std::move(source));
    }
    QString journalPath() const { return m_journalPath; }
    // The journal this machine kept aside when it joined the account: the
    // store's ideas wait until a pass has the account's revisions, and are then
    // staged over what that journal says the store showed. A session over a
    // journal that has fetched nothing waits so too, over that journal.
    void joinFrom(IdeaSyncJournal before) { m_joinedFrom = std::move(before); }

    // One pass. The steps must outlive the returned task. A pass asked for
    // while one runs fails at once with synchronizationInProgress.
    QCoro::Task<std::expected<void, IdeaSyncFailure>> synchronize(const Steps &steps);
    // Whether the last pass put a refused idea's own text back under its id,
    // keeping the other text beside it.
    bool lastPassKeptAnOriginal() const { return m_keptAnOriginal; }

private:
    IdeaSyncSession(IdeaSyncJournal journal, QString journalPath,
                    std::shared_ptr<IdeaRevisionTransport> transport, bool onDisk);

    QCoro::Task<std::expected<void, IdeaSyncFailure>> pass(const Steps &steps);
    // Writes the journal when it changed since the last write.
    QCoro::Task<std::expected<void, IdeaSyncFailure>> persist();
    // Stages the store's ideas and settles what that forked.
    std::expected<void, IdeaSyncFailure> stage(const Steps &steps);
    // The derived list after the store's refusals are answered: each is
    // published as a decision, or kept on this machine alone.
    QList<SharedIdea> answerRefusals(const Steps &steps);
    // Records the store's changes in the journal.
    std::expected<void, IdeaSyncError> stageLocal(const Steps &steps);

    IdeaSyncJournal m_journal;
    QString m_journalPath;
    std::shared_ptr<IdeaRevisionTransport> m_transport;
    bool m_isSynchronizing = false;
    bool m_keptAnOriginal = false;
    // The journal generation last written; none before the first write.
    std::optional<quint64> m_persisted;
    // The last fetched list that merged: a transport handing back this very
    // list (shared, not copied) has nothing new, and merging it again is skipped.
    QList<IdeaRevision> m_merged;
    // Until the store's ideas are staged over the account's revisions.
    std::optional<IdeaSyncJournal> m_joinedFrom;
};
