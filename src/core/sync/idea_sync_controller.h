#pragma once

#include "platform/cloud/sync_folder.h"
#include "sync/idea_revision_transport.h"
#include "sync/idea_sync_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LarkspurStore;
class UserDefaults;

// The one object through which the application uses idea sync: the switch,
// a pass on request or every 15 seconds, and a status text for the menu.
// Lives on the main thread.
class IdeaSyncController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)

public:
    // Makes the transport of the first pass for the container identifier.
    using TransportFactory = std::function<std::shared_ptr<IdeaRevisionTransport>(const QString &container)>;

    static constexpr auto enabledKey = "Quenby.iCloudSyncEnabled";
    // Set while sync is paused because the folder holds another account, so a
    // later start still says why and offers to join it.
    static constexpr auto pausedKey = "Brisklet.cloudSyncPausedForAnotherAccount";
    static constexpr std::chrono::milliseconds passInterval{15'000};

    // No journal path: the default one. No factory: idea revisions as records
    // of the cloud folder the user defaults name, followed when it changes.
    IdeaSyncController(LarkspurStore &store, UserDefaults &defaults,
                       std::optional<QString> containerIdentifier,
                       std::optional<QString> journalPath = std::nullopt, TransportFactory makeTransport = {},
                       QObject *parent = nullptr);
    ~IdeaSyncController() override;

    // "QuenbySync/journal.json" in the user's data folder.
    static QString defaultJournalPath();

    bool isEnabled() const { return m_isEnabled; }
    bool isSyncing() const { return m_isSyncing; }
    // A Chinese key of the translation table.
    QString statusMessage() const { return m_statusMessage; }
    bool isAvailable() const { return m_containerIdentifier.has_value(); }
    std::optional<QString> containerIdentifier() const { return m_containerIdentifier; }
    QString journalPath() const { return m_journalPath; }
    // The session of the first pass that could open the journal.
    const IdeaSyncSession *session() const { return m_session.get(); }

    void setEnabled(bool enabled);
    // What the last pass found of the account: none, no account at all, or
    // another one than the journal's (sync is then paused, and a later start
    // says so again until sync is switched on or joins).
    FolderAccountProblem accountProblem() const { return m_accountProblem; }
    // Leaves the journal's account for the one the transport has now: the
    // journal file is kept beside itself, a new journal starts with the next
    // pass and every local idea is recorded anew over what the kept journal
    // says the store showed, so nothing is lost, an idea the account holds
    // already shows once, and what was edited here since replaces it. Switches
    // sync on. Refused (false) while a pass runs or when the journal cannot be
    // moved aside. A pass that finds the folder holding the account this
    // machine last set up there (FolderCloudAccount::setUpHereKey) joins it so
    // at once instead of pausing.
    bool joinCurrentAccount();
    // One pass; returns at once while off, unavailable or while a pass runs.
    QCoro::Task<void> synchronizeNow();
    // A pass now and then one 15 seconds after the end of each, until stopLoop().
    void startLoop();
    // Ends the loop; its running pass leaves the store unchanged unless it has
    // already handed ideas to it.
    void stopLoop();
    bool isLoopRunning() const { return m_loop != nullptr; }
    // Tests shorten the pause between passes.
    void setPassInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    // Tests choose the ids of the revisions staged here, and so their order.
    void setRevisionIDSource(std::function<QUuid()> source);

Q_SIGNALS:
    void isEnabledChanged(bool isEnabled);
    void isSyncingChanged(bool isSyncing);
    void statusMessageChanged(const QString &statusMessage);
    void loopWake();
    void accountProblemChanged(FolderAccountProblem problem);

private:
    struct LoopState;

    QCoro::Task<void> pass(std::shared_ptr<LoopState> loop);
    // The session's pass, opening the session first when there is none; its failure, if any.
    QCoro::Task<std::optional<IdeaSyncFailure>> sessionPass(std::shared_ptr<LoopState> loop, bool &heldBack);
    QCoro::Task<void> runLoop(std::shared_ptr<LoopState> loop);
    std::expected<QSet<QUuid>, IdeaSyncFailure> apply(const QList<SharedIdea> &ideas,
                                                      const std::shared_ptr<LoopState> &loop);
    // The given ideas that differ from the store's.
    QList<SharedIdea> changedIdeas(const QList<SharedIdea> &ideas);
    void setSyncing(bool syncing);
    void setStatusMessage(const QString &message);
    void setAccountProblem(FolderAccountProblem problem);
    // Moves the journal file aside for a join; the next pass opens a new one.
    bool keepJournalAside();
    // Whether the folder's account is the one this machine last wrote there.
    QCoro::Task<bool> folderAccountSetUpHere();

    LarkspurStore &m_store;
    UserDefaults &m_defaults;
    std::optional<QString> m_containerIdentifier;
    QString m_journalPath;
    TransportFactory m_makeTransport;
    // Revisions go through the folder the user defaults name.
    bool m_followsFolder = false;
    std::shared_ptr<IdeaSyncSession> m_session;
    bool m_reopenSession = false;
    bool m_isEnabled = false;
    bool m_isSyncing = false;
    QString m_statusMessage;
    FolderAccountProblem m_accountProblem = FolderAccountProblem::none;
    std::shared_ptr<LoopState> m_loop;
    std::chrono::milliseconds m_interval = passInterval;
    std::function<QUuid()> m_newRevisionID;
    // The last comparison of a derived list with the store's ideas.
    struct Compared {
        QList<SharedIdea> ideas;
        QList<SharedIdea> store;
        QList<SharedIdea> changed;
    };
    std::optional<Compared> m_compared;
};
