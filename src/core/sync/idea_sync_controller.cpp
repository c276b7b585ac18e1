/*
 * Runs idea sync between the local store and an account, and reports it through a status message,
 * a syncing flag and an account problem. The loop or synchronizeNow starts a pass, which opens the
 * journal and a session if none is held; the session then calls back to read the store and to
 * apply ideas to it. One pass runs at a time. Code resuming after an await checks that the
 * controller still exists before touching its members. A changed account pauses sync until it is
 * switched on again or the account is joined.
 */
#include "sync/idea_sync_controller.h"

#include "platform/cloud/folder_cloud_account.h"
#include "platform/cloud/folder_cloud_database.h"
#include "platform/user_defaults.h"
#include "store/larkspur_store.h"
#include "sync/cloud_idea_transport.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

const QString msgOff = QStringLiteral("同步已关闭");
const QString msgUnavailableBuild = QStringLiteral("此版本暂不支持 iCloud 同步");
const QString msgWaiting = QStringLiteral("等待同步");
const QString msgSyncing = QStringLiteral("正在同步");
const QString msgSynced = QStringLiteral("已同步");
const QString msgAccountChanged = QStringLiteral("iCloud 账户已更换，同步已暂停");
const QString msgConflict = QStringLiteral("想法存在编辑冲突，原文已保留");
const QString msgUnavailable = QStringLiteral("暂时无法同步，本地想法已保留");

// An error that is not an IdeaSyncError has to be a PersistenceError, or std::get throws.
IdeaSyncFailure failureOf(const SharedIdeasApplyError &error) {
    if (const auto *sync = std::get_if<IdeaSyncError>(&error)) {
        return *sync;
    }
    return std::get<PersistenceError>(error);
}

// "<journal>-before-joining-<UTC time>.<suffix>" beside the journal: the
// names sort by the time of the join.
QString keptJournalPattern(const QFileInfo &journal) {
    // For journal.json this gives "journal-before-joining-*.json". keptBeforeJoining uses it as a
    // file filter, and keepJournalAside puts the time in place of the star, so both agree on the
    // name.
    return QStringLiteral("%1-before-joining-*.%2").arg(journal.completeBaseName(), journal.suffix());
}

// The journal the latest join kept aside, when one is there and loads.
std::optional<IdeaSyncJournal> keptBeforeJoining(const QString &journalPath) {
    const QFileInfo journal(journalPath);
    // Newest first: the time stamps have a fixed width, so reversed name order is reversed time
    // order.
    const QStringList kept =
        journal.dir().entryList({keptJournalPattern(journal)}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : kept) {
        // A file that cannot be read or holds no journal is passed over for the next older one.
        if (auto read = IdeaSyncSession::readJournal(journal.dir().filePath(name)); read && *read) {
            return std::move(**read);
        }
    }
    return std::nullopt;
}

struct OpenedJournal {
    std::expected<std::optional<IdeaSyncJournal>, IdeaSyncFailure> journal;
    // Set while the journal has nothing yet and a join kept the one before it.
    std::optional<IdeaSyncJournal> joinedFrom;
};

// Called on a worker thread, so it works from the path alone and touches no controller state. A
// journal that fails to read is not taken for an empty one: the error is passed on and no join is
// resumed.
OpenedJournal openJournal(const QString &journalPath) {
    OpenedJournal opened{IdeaSyncSession::readJournal(journalPath), std::nullopt};
    // A journal a join started holds nothing until the join's first pass has
    // the account's revisions; until then the join goes on, also after a restart.
    if (opened.journal && (!*opened.journal || (*opened.journal)->revisions().isEmpty())) {
        opened.joinedFrom = keptBeforeJoining(journalPath);
    }
    return opened;
}

} // namespace

// The loop's own cancellation, which the passes it starts watch.
struct IdeaSyncController::LoopState {
    // Set by stopLoop and never cleared. A restarted loop gets a new state, so a pass still
    // running for the old loop stays cancelled.
    bool cancelled = false;
    QTimer timer;
};

IdeaSyncController::IdeaSyncController(LarkspurStore &store, UserDefaults &defaults,
                                       std::optional<QString> containerIdentifier,
                                       std::optional<QString> journalPath, TransportFactory makeTransport,
                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_defaults(defaults)
    , m_statusMessage(msgOff) {
    // An empty identifier counts as none, which keeps m_isEnabled false and every pass from
    // starting.
    if (containerIdentifier && !containerIdentifier->isEmpty()) {
        m_containerIdentifier = containerIdentifier;
    }
    m_journalPath = journalPath.value_or(defaultJournalPath());
    if (makeTransport) {
        m_makeTransport = std::move(makeTransport);
    } else {
        // The folder is looked up when a session is opened, not now, so a later choice is picked
        // up. The defaults are held by reference and must outlive this controller.
        m_makeTransport = [&defaults](const QString &container) {
            auto database =
                std::make_shared<FolderCloudDatabase>(FolderCloudAccount::folder(defaults), container);
            return std::make_shared<CloudIdeaTransport>(std::move(database));
        };
        // Another folder chosen in the settings: the next pass opens the session
        // again over it (a folder of another account then pauses sync).
        connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
            // Only marked here, because a pass may be waiting on the session at this moment; the
            // next pass drops it at its start.
            if (key == QLatin1String(FolderCloudAccount::folderKey)) {
                m_reopenSession = true;
            }
        });
        m_followsFolder = true;
    }
    // Set directly, not through setEnabled, which would write the defaults and could remove the
    // paused mark before it is read below.
    m_isEnabled =
        m_containerIdentifier && m_defaults.boolean(QString::fromLatin1(enabledKey)).value_or(false);
    if (!m_containerIdentifier) {
        m_statusMessage = msgUnavailableBuild;
    } else if (m_isEnabled) {
        m_statusMessage = msgWaiting;
    } else if (m_defaults.boolean(QString::fromLatin1(pausedKey)).value_or(false)) {
        // The pause outlives a restart: enabled was stored as false with this mark beside it,
        // which tells a pause from a plain switching off.
        m_accountProblem = FolderAccountProblem::anotherAccount;
        m_statusMessage = msgAccountChanged;
    }
}

IdeaSyncController::~IdeaSyncController() {
    stopLoop();
}

QString IdeaSyncController::defaultJournalPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/QuenbySync/journal.json");
}

void IdeaSyncController::setEnabled(bool enabled) {
    // Only switching on needs availability; switching off goes through regardless.
    if (enabled && !isAvailable()) {
        return;
    }
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        Q_EMIT isEnabledChanged(enabled);
    }
    m_defaults.setValue(QString::fromLatin1(enabledKey), enabled);
    if (enabled) {
        // A pass finds out again whether the account still differs.
        m_defaults.remove(QString::fromLatin1(pausedKey));
    }
    setStatusMessage(enabled ? msgWaiting : msgOff);
}

void IdeaSyncController::setSyncing(bool syncing) {
    if (m_isSyncing != syncing) {
        m_isSyncing = syncing;
        Q_EMIT isSyncingChanged(syncing);
    }
}

void IdeaSyncController::setStatusMessage(const QString &message) {
    if (m_statusMessage != message) {
        m_statusMessage = message;
        Q_EMIT statusMessageChanged(message);
    }
}

void IdeaSyncController::setAccountProblem(FolderAccountProblem problem) {
    if (m_accountProblem != problem) {
        m_accountProblem = problem;
        Q_EMIT accountProblemChanged(problem);
    }
}

bool IdeaSyncController::joinCurrentAccount() {
    // A running pass still works with the session and its journal, so nothing is moved then.
    // keepJournalAside is tested last because it is the one condition that changes something.
    if (m_isSyncing || !isAvailable() || !keepJournalAside()) {
        return false;
    }
    // No pass is started here. The next one finds no journal at the path, and openJournal hands it
    // the one just kept aside.
    setAccountProblem(FolderAccountProblem::none);
    setEnabled(true);
    return true;
}

bool IdeaSyncController::keepJournalAside() {
    if (QFileInfo::exists(m_journalPath)) {
        const QFileInfo journal(m_journalPath);
        const QString kept = journal.dir().filePath(keptJournalPattern(journal).replace(
            u'*', QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))));
        // The stamp counts whole seconds, so a second join within the same second finds the name
        // taken and fails instead of overwriting the kept journal. On failure the journal and the
        // session stay in place.
        if (QFileInfo::exists(kept) || !QFile::rename(m_journalPath, kept)) {
            return false;
        }
    }
    // An open session would carry on with the old account's journal from memory. Without a journal
    // file, dropping it is all there is to do.
    m_session.reset();
    return true;
}

QCoro::Task<bool> IdeaSyncController::folderAccountSetUpHere() {
    if (!m_followsFolder) {
        co_return false;
    }
    // Holds the account id that the folder's account is compared with; absent or empty, no account
    // counts as set up here.
    const auto here = m_defaults.string(QString::fromLatin1(FolderCloudAccount::setUpHereKey));
    if (!here || here->isEmpty()) {
        co_return false;
    }
    const QString folder = FolderCloudAccount::folder(m_defaults);
    // Reading the folder may block, so it runs on a worker with its own copy of the path. After
    // the await only locals are used, as the controller may be gone.
    auto future = QtConcurrent::run([folder] { return FolderCloudAccount::read(folder); });
    const FolderCloudAccount::Reading reading = co_await future;
    const bool same = reading.status == CloudAccountStatus::available && reading.accountID == *here;
    co_return same;
}

void IdeaSyncController::setRevisionIDSource(std::function<QUuid()> source) {
    m_newRevisionID = {};
    if (source) {
        // One source for every session: a session opened after a join draws on
        // where the one before it stopped instead of repeating its ids.
        m_newRevisionID = [shared = std::make_shared<std::function<QUuid()>>(std::move(source))] {
            return (*shared)();
        };
    }
    // Passing an empty source affects only sessions opened later; one already open keeps the
    // source it has.
    if (m_session && m_newRevisionID) {
        m_session->setRevisionIDSource(m_newRevisionID);
    }
}

// Without a loop state, stopLoop does not cancel this pass, but switching sync off still keeps
// apply from writing. While another pass runs, this one ends at once.
QCoro::Task<void> IdeaSyncController::synchronizeNow() {
    return pass(nullptr);
}

std::expected<QSet<QUuid>, IdeaSyncFailure>
IdeaSyncController::apply(const QList<SharedIdea> &ideas, const std::shared_ptr<LoopState> &loop) {
    // Tested again because sync may have been switched off, or the loop stopped, while the session
    // was waiting.
    if (!m_isEnabled || (loop && loop->cancelled)) {
        return std::unexpected(SyncCancelled{});
    }
    // Only what differs from the store reaches it: a pass with nothing new
    // writes nothing.
    QList<SharedIdea> changed = changedIdeas(ideas);
    if (changed.isEmpty()) {
        return QSet<QUuid>{};
    }
    // A protected local idea is left out of this pass instead of failing it.
    const QSet<QUuid> held = m_store.protectedSharedIdeaIDs(changed);
    if (!held.isEmpty()) {
        changed.removeIf([&](const SharedIdea &idea) { return held.contains(idea.id); });
    }
    if (auto applied = m_store.applySharedIdeas(changed); !applied) {
        return std::unexpected(failureOf(applied.error()));
    }
    // The ids left out go back to the session and make the pass report a conflict.
    return held;
}

QList<SharedIdea> IdeaSyncController::changedIdeas(const QList<SharedIdea> &ideas) {
    QList<SharedIdea> store = m_store.sharedIdeas();
    // The same ideas against the same store: the same answer, without hashing every idea again.
    if (m_compared && ideas == m_compared->ideas && store == m_compared->store) {
        return m_compared->changed;
    }
    QHash<QUuid, SharedIdea> current;
    current.reserve(store.size());
    for (const SharedIdea &idea : std::as_const(store)) {
        current.insert(idea.id, idea);
    }
    QList<SharedIdea> changed;
    for (const SharedIdea &idea : ideas) {
        // Ideas [A, B2, C] against a store with [A, B1, D] give [B2, C]: changed or missing ones
        // count, and D, which only the store has, is not reported.
        if (const auto local = current.constFind(idea.id); local == current.constEnd() || !(*local == idea)) {
            changed.append(idea);
        }
    }
    // The protection step and apply both ask within a pass, so the second question is often
    // answered from here. The store's list is part of the key, so a local edit between them leads
    // to a new comparison.
    m_compared = Compared{ideas, std::move(store), changed};
    return changed;
}

QCoro::Task<void> IdeaSyncController::pass(std::shared_ptr<LoopState> loop) {
    // m_isSyncing is set before the first await, so a second call made while this pass waits
    // returns here.
    if (!m_isEnabled || m_isSyncing || !m_containerIdentifier) {
        co_return;
    }
    setSyncing(true);
    setStatusMessage(msgSyncing);

    bool heldBack = false;
    QPointer<IdeaSyncController> self(this);
    if (m_reopenSession) {
        // Cleared before the session opens, so a folder chosen during this pass marks the next one
        // again.
        m_reopenSession = false;
        m_session.reset();
    }
    std::optional<IdeaSyncFailure> failure = co_await sessionPass(loop, heldBack);
    if (!self) {
        co_return;
    }
    // The folder's account is one this machine wrote itself (switching sync on
    // over a folder without one): it joins that account at once instead of pausing.
    if (failure && isSyncError(*failure, IdeaSyncError::accountChanged) && m_isEnabled &&
        !(loop && loop->cancelled)) {
        const bool setUpHere = co_await folderAccountSetUpHere();
        if (!self) {
            co_return;
        }
        // Tried once only: if the second attempt finds another account again, the pause below
        // applies.
        if (setUpHere && keepJournalAside()) {
            // What the failed attempt held back says nothing about the new one.
            heldBack = false;
            failure = co_await sessionPass(loop, heldBack);
            if (!self) {
                co_return;
            }
        }
    }

    if (!failure) {
        setAccountProblem(FolderAccountProblem::none);
        // Sync may have been switched off during the pass. Held back ideas show as a conflict
        // although the rest of the pass succeeded.
        setStatusMessage(!m_isEnabled ? msgOff : heldBack ? msgConflict : msgSynced);
    } else if (std::holds_alternative<SyncCancelled>(*failure)) {
        setStatusMessage(m_isEnabled ? msgWaiting : msgOff);
    } else if (isSyncError(*failure, IdeaSyncError::protectedLocalNote)) {
        setStatusMessage(msgConflict);
    } else if (isSyncError(*failure, IdeaSyncError::accountChanged)) {
        setAccountProblem(FolderAccountProblem::anotherAccount);
        // setEnabled stores the flag and sets its own message, so the pause message has to follow.
        // The mark lets the constructor show the pause again after a restart.
        setEnabled(false);
        m_defaults.setValue(QString::fromLatin1(pausedKey), true);
        setStatusMessage(msgAccountChanged);
    } else {
        if (isSyncError(*failure, IdeaSyncError::unavailableAccount)) {
            // Sync stays enabled, so a running loop tries again. Other failures leave an earlier
            // account problem standing until a pass succeeds.
            setAccountProblem(FolderAccountProblem::noAccount);
        }
        setStatusMessage(m_isEnabled ? msgUnavailable : msgOff);
    }
    // Last, so whoever reacts to the end of the pass already sees the final message and account
    // problem.
    setSyncing(false);
}

QCoro::Task<std::optional<IdeaSyncFailure>> IdeaSyncController::sessionPass(std::shared_ptr<LoopState> loop,
                                                                            bool &heldBack) {
    QPointer<IdeaSyncController> self(this);
    if (!m_session) {
        // A large journal takes a while to read and check: off the main thread.
        const QString path = m_journalPath;
        auto future = QtConcurrent::run([path] { return openJournal(path); });
        OpenedJournal opened = co_await future;
        if (!self) {
            // None also stands for success, so the caller must check that the controller exists
            // before it reads the result.
            co_return std::nullopt;
        }
        // m_session stays empty, so the next pass reads the journal again instead of starting over
        // with an empty one.
        if (!opened.journal) {
            co_return opened.journal.error();
        }
        m_session = IdeaSyncSession::make(std::move(*opened.journal), m_journalPath,
                                          m_makeTransport(*m_containerIdentifier));
        // Also picks up a source set while the journal was being read, when there was no session
        // to give it to.
        if (m_newRevisionID) {
            m_session->setRevisionIDSource(m_newRevisionID);
        }
        if (opened.joinedFrom) {
            m_session->joinFrom(std::move(*opened.joinedFrom));
        }
    }
    // Kept alive by this frame: the controller may go while the pass waits.
    const std::shared_ptr<IdeaSyncSession> session = m_session;
    // Once the controller is gone, the reading steps answer with nothing and the applying step
    // with a cancellation, so no idea passes for applied. heldBack lives in the frame of pass,
    // which waits for this call, so the steps must not be called after synchronize ends.
    const IdeaSyncSession::Steps steps{
        [self] { return self ? self->m_store.sharedIdeas() : QList<SharedIdea>{}; },
        [self](const QList<SharedIdea> &ideas) {
            return self ? self->m_store.protectedSharedIdeaIDs(self->changedIdeas(ideas)) : QSet<QUuid>{};
        },
        [self, loop,
         &heldBack](const QList<SharedIdea> &ideas) -> std::expected<QSet<QUuid>, IdeaSyncFailure> {
            if (!self) {
                return std::unexpected(SyncCancelled{});
            }
            auto held = self->apply(ideas, loop);
            heldBack = held && !held->isEmpty();
            return held;
        },
        [self] { return self ? self->m_store.editedOver() : QHash<QUuid, QString>{}; },
    };
    const auto result = co_await session->synchronize(steps);
    if (!self) {
        co_return std::nullopt;
    }
    // Either an idea was protected in the store or the session kept an original; both are shown as
    // a conflict.
    heldBack = heldBack || session->lastPassKeptAnOriginal();
    if (!result) {
        co_return result.error();
    }
    co_return std::nullopt;
}

void IdeaSyncController::startLoop() {
    if (m_loop) {
        return;
    }
    m_loop = std::make_shared<LoopState>();
    m_loop->timer.setSingleShot(true);
    // The timer merely emits loopWake, the signal runLoop waits for, so stopLoop can end the wait
    // the same way.
    connect(&m_loop->timer, &QTimer::timeout, this, &IdeaSyncController::loopWake);
    // The task is not awaited: it starts at once, and its share of the state keeps the timer alive
    // after stopLoop lets go.
    runLoop(m_loop);
}

void IdeaSyncController::stopLoop() {
    if (!m_loop) {
        return;
    }
    // The flag comes before the signal, so the woken loop ends instead of starting another pass.
    // m_loop is emptied first too, so a startLoop called in response begins a new loop.
    m_loop->cancelled = true;
    m_loop->timer.stop();
    m_loop.reset();
    Q_EMIT loopWake();
}

QCoro::Task<void> IdeaSyncController::runLoop(std::shared_ptr<LoopState> loop) {
    QPointer<IdeaSyncController> self(this);
    while (self && !loop->cancelled) {
        co_await self->pass(loop);
        if (!self || loop->cancelled) {
            co_return;
        }
        // Started after the pass has ended, so the interval is the pause between two passes
        // however long each takes.
        loop->timer.start(self->m_interval);
        co_await qCoro(self.data(), &IdeaSyncController::loopWake);
    }
}
