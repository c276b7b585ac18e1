#pragma once

#include "codex/codex_bridging.h"
#include "platform/user_defaults.h"
#include "store/capture_item.h"
#include "store/model_context.h"
#include "store/typed_over_edits.h"
#include "store/work_context_item.h"
#include "store/wren_notification.h"
#include "sync/shared_idea.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// What applySharedIdeas() reports: a refusal of sync, or a failed save.
using SharedIdeasApplyError = std::variant<IdeaSyncError, PersistenceError>;

// The one object through which the windows read and change ideas and the
// cached Codex tasks. Lives on the main thread; every property notifies only
// when its value really changes. Failures reach the interface as the single
// `notification` (Chinese text, translated by the views), never as errors.
class LarkspurStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(QList<WorkContextItem> contexts READ contexts NOTIFY contextsChanged)
    Q_PROPERTY(QList<CaptureItem> captures READ captures NOTIFY capturesChanged)
    Q_PROPERTY(std::optional<QString> sourceThreadID READ sourceThreadID NOTIFY sourceThreadIDChanged)
    Q_PROPERTY(std::optional<QString> targetThreadID READ targetThreadID NOTIFY targetThreadIDChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(std::optional<CaptureStatus> statusFilter READ statusFilter WRITE setStatusFilter NOTIFY
                   statusFilterChanged)
    Q_PROPERTY(bool isLoadingContexts READ isLoadingContexts NOTIFY isLoadingContextsChanged)
    Q_PROPERTY(bool isQueueing READ isQueueing NOTIFY isQueueingChanged)
    Q_PROPERTY(std::optional<WrenNotification> notification READ notification WRITE setNotification NOTIFY
                   notificationChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    struct Options {
        // The pause after the last edit before the draft is written.
        std::chrono::milliseconds draftDebounce{250};
        // The store's clock (tests pin it); the wall clock in UTC when empty.
        std::function<QDateTime()> clock;
        // Makes the id of each new capture (tests pin it); a random id when empty.
        std::function<QUuid()> newCaptureID;
    };

    using CreateResult = std::expected<std::unique_ptr<LarkspurStore>, PersistenceError>;

    // Opens the local store file in the application-support folder with the
    // standard user defaults. An unopenable file is an error; a first load whose save is refused
    // still gives a store, which says so.
    static CreateResult create(std::shared_ptr<CodexBridging> bridge);
    static CreateResult create(std::unique_ptr<ModelContext> modelContext,
                               std::shared_ptr<CodexBridging> bridge, UserDefaults &defaults,
                               Options options);
    static CreateResult create(std::unique_ptr<ModelContext> modelContext,
                               std::shared_ptr<CodexBridging> bridge, UserDefaults &defaults);
    ~LarkspurStore() override;

    // Published state.
    QString draftText() const { return m_draftText; }
    // An edit from a view: staged for the debounced draft write; undone while queueing.
    void setDraftText(const QString &text);
    const QList<WorkContextItem> &contexts() const { return m_contexts; }
    const QList<CaptureItem> &captures() const { return m_captures; }
    std::optional<QString> sourceThreadID() const { return m_sourceThreadID; }
    std::optional<QString> targetThreadID() const { return m_targetThreadID; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    std::optional<CaptureStatus> statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<CaptureStatus> filter);
    bool isLoadingContexts() const { return m_isLoadingContexts; }
    bool isQueueing() const { return m_isQueueing; }
    std::optional<WrenNotification> notification() const { return m_notification; }
    // The interface clears the message with none or posts one of its own.
    void setNotification(const std::optional<WrenNotification> &notification);

    // Derived.
    std::optional<WorkContextItem> sourceContext() const;
    std::optional<WorkContextItem> targetContext() const;
    // Inbox items waiting for the user: saved, queueing, failed and unknown captures,
    // plus one for a non-blank composer that is not yet such an item.
    int pendingCount() const;
    // The inbox list before its own filters: no drafts, archived only when filtered for.
    QList<CaptureItem> filteredCaptures() const;
    // Folds the searched texts now, and from then on as they change, so that no search pays
    // for folding them; the inbox calls it while idle after it shows. Searching works without.
    void prepareSearch();

    // Start-up and task contexts.
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> refreshThreads();
    void setSource(const std::optional<QString> &threadID);
    void setTarget(const std::optional<QString> &threadID);
    void setPinned(bool isPinned, const QString &threadID);

    // Composer draft.
    // Writes a pending draft at once (quit, language switch, panel hidden).
    void flushDraft();
    // Forgets the composer's draft without deleting it.
    void discardActiveDraft();

    // Saving and queueing. saveCurrent returns the saved capture's id.
    std::optional<QUuid> saveCurrent();
    void newCapture();
    QCoro::Task<void> queueCurrent();
    QCoro::Task<void> queue(const QUuid &captureID);

    // Editing, routing, archiving.
    // `typedOver`: the text the editor showed when the typing began; when the idea's text changed
    // under the typing, sync records the edit as made over that text.
    bool updateText(const QUuid &captureID, const QString &text,
                    const std::optional<QString> &typedOver = std::nullopt);
    bool updateRoute(const QUuid &captureID, const std::optional<QString> &sourceThreadID,
                     const std::optional<QString> &targetThreadID);
    void archive(const QUuid &captureID);
    void undoArchive(const QUuid &captureID);

    // Exchange with idea sync.
    QList<SharedIdea> sharedIdeas() const;
    // All or nothing: on any error no change of the list is kept.
    std::expected<void, SharedIdeasApplyError> applySharedIdeas(const QList<SharedIdea> &ideas);
    // The ids of the given ideas that applySharedIdeas() would refuse as a
    // protected local note (a draft, or a capture whose text must not change).
    QSet<QUuid> protectedSharedIdeaIDs(const QList<SharedIdea> &ideas) const;

    // True while a list from idea sync is being applied: the list changes then come from
    // another machine, not from this one's user.
    bool isApplyingSharedIdeas() const { return m_isApplyingSharedIdeas; }
    // By idea id, the text an edit was typed over where sync changed the idea under the typing,
    // for the ideas that still hold that edit.
    QHash<QUuid, QString> editedOver() const;

    // The id of the capture that holds the composer's draft.
    std::optional<QUuid> activeDraftID() const { return m_activeDraftID; }

    // The interruption notice stored on a delivery cut short by the application ending.
    static QString interruptedDeliveryNotice();

Q_SIGNALS:
    void draftTextChanged(const QString &text);
    void contextsChanged();
    void capturesChanged();
    void sourceThreadIDChanged();
    void targetThreadIDChanged();
    void searchTextChanged();
    void statusFilterChanged();
    void isLoadingContextsChanged(bool loading);
    void isQueueingChanged(bool queueing);
    void notificationChanged();
    void activeDraftIDChanged();
    void pendingCountChanged(int count);
    // Derived lists: emitted when one of their inputs changed.
    void sourceContextChanged();
    void targetContextChanged();
    void filteredCapturesChanged();

public:
    // Construction goes through create(), which runs the first load.
    class Key {
        Key() = default;
        friend class LarkspurStore;
    };
    LarkspurStore(Key, std::unique_ptr<ModelContext> modelContext, std::shared_ptr<CodexBridging> bridge,
                  UserDefaults &defaults, Options options);

private:
    QDateTime now() const;
    void publish(WrenNotificationKind kind, const QString &message);
    // Every save of the store goes through here, which keeps whether the last one was refused.
    std::expected<void, PersistenceError> save();
    void setContexts(QList<WorkContextItem> contexts);
    void setSourceThreadIDValue(const std::optional<QString> &threadID);
    void setTargetThreadIDValue(const std::optional<QString> &threadID);
    void setIsLoadingContexts(bool loading);
    void setIsQueueing(bool queueing);
    void setActiveDraftID(const std::optional<QUuid> &id);
    void updatePendingCount();

    // Start-up and contexts.
    // Runs every step of the local start; a save it could not make is rolled back and returned.
    std::expected<void, PersistenceError> loadLocalState();
    void publishLoadFailure(PersistenceError error);
    Capture *fetchCapture(const QUuid &id) const;
    std::optional<QString> storedText(const QUuid &id) const;
    // Brings the published list up to the saved records: only the captures written since the
    // last reload, or all of them after a load or a rollback.
    void reloadCaptures();
    void rebuildCaptureList();
    bool refreshCaptureList(const QList<const Capture *> &written);
    void ensureSearchKeys() const;
    void reloadContexts();
    std::expected<void, PersistenceError> mergeContexts(const QList<WorkContextItem> &items);
    std::expected<void, PersistenceError> fillMissingRouteTitles();
    void applyInitialContextIfNeeded();
    // Shared body of setSource / setTarget: the property, its stored key, the task's selection time.
    void select(const std::optional<QString> &threadID, const QString &defaultsKey,
                void (LarkspurStore::*setValue)(const std::optional<QString> &));
    void markContextSelected(const std::optional<QString> &threadID);
    void updateActiveDraftContext();
    std::optional<QUuid> threadRefreshWarningID(const std::optional<WrenNotification> &notification) const;
    std::optional<QString> contextTitle(const std::optional<QString> &threadID) const;
    void takeRouteFrom(const Capture &capture);

    // Draft.
    void applyDraftText(const QString &text);
    void stageDraftForPersistence();
    void persistDraft();
    // Writes the composer's text into its draft (a new one when there is none) with the given
    // status and the selected route. A refused save is rolled back and the draft reference
    // restored; the caller keeps the text and reports.
    std::expected<Capture *, PersistenceError> writeComposerCapture(const QString &text,
                                                                    CaptureStatus status);
    // Reports a refused draft write, naming a full disk.
    void publishDraftWriteFailure(PersistenceError error);
    void markDraftPersistenceComplete();
    void cancelDraftPersistenceTask();
    Capture *activeDraft() const;
    Capture *makeDraft(const QString &text);
    void applySelectedContexts(Capture &capture) const;
    void restoreActiveDraftReference(const std::optional<QUuid> &id);
    Capture *newestDraft() const;
    // Writes a crash copy left by the last run into the active draft; a failed write keeps the
    // copy and reports it like a failed autosave.
    void restoreDraftRecoveryBufferIfNeeded();
    // Forgets a crash copy of the text its capture already saved.
    void dropCrashCopyOfSavedText();
    void clearComposer();

    // Save and queue.
    bool isThreadAvailable(const QString &threadID) const;
    void applyQueueOutcome(const QueueDeliveryOutcome &outcome, Capture &capture, bool clearDraftOnSuccess);
    // After a delivery: the composer empties when it sent the text, or when it still holds the
    // delivered idea's text unchanged; a text changed since stays as a new draft.
    void releaseComposerAfterDelivery(const Capture &capture, bool sentFromComposer);
    std::expected<void, PersistenceError> recoverInterruptedQueues();

    // Editing.
    bool commit(const QString &errorMessage);

    std::unique_ptr<ModelContext> m_modelContext;
    std::shared_ptr<CodexBridging> m_bridge;
    UserDefaults &m_defaults;
    Options m_options;

    QString m_draftText;
    QList<WorkContextItem> m_contexts;
    QList<CaptureItem> m_captures;
    // What the store knows of each published capture (same order): its record, and its place
    // among the records, which orders captures updated at the same moment.
    struct ListedCapture {
        const Capture *record = nullptr;
        qint64 updatedKey = 0;
        qint64 rank = 0;
    };
    QList<ListedCapture> m_listed;
    qint64 m_nextRank = 0;
    // Saved, failed, queueing and unknown captures in the list.
    int m_waitingCount = 0;
    // The searched texts of each capture, folded when the search is prepared (or at the first
    // search) and then only for the captures whose texts change (same order as the list).
    struct SearchKeys {
        QString text;
        QString sourceTitle;
        QString targetTitle;
    };
    static SearchKeys foldedKeys(const CaptureItem &item);
    mutable QList<SearchKeys> m_searchKeys;
    mutable bool m_searchKeysReady = false;
    // The last filtered list that was not the whole list, and the rows it was taken from: a
    // keystroke that keeps the same rows gets the same list back instead of a copy to compare.
    // Forgotten whenever the list changes.
    struct FilteredRows {
        std::vector<qsizetype> rows;
        QList<CaptureItem> items;
    };
    mutable std::optional<FilteredRows> m_lastFiltered;
    // The same for the list without a search, which most searches widen back to. Forgotten
    // likewise.
    mutable std::optional<FilteredRows> m_unsearched;
    std::optional<QString> m_sourceThreadID;
    std::optional<QString> m_targetThreadID;
    QString m_searchText;
    std::optional<CaptureStatus> m_statusFilter;
    bool m_isLoadingContexts = false;
    bool m_isQueueing = false;
    std::optional<WrenNotification> m_notification;
    // The last save was refused: the error that says so is not replaced by a lesser message.
    bool m_saveRefused = false;
    std::optional<QUuid> m_activeDraftID;
    TypedOverEdits m_typedOver;
    bool m_isApplyingSharedIdeas = false;
    bool m_isApplyingPersistedDraft = false;
    QTimer m_draftPersistenceTimer;
    bool m_hasPendingDraftPersistence = false;
    int m_pendingCount = 0;

    // The capture whose delivery is awaited right now; start-up recovery leaves it alone.
    std::optional<QUuid> m_inFlightCaptureID;
    // The user discarded the composer in this run; start-up then adopts no stored draft.
    bool m_composerDiscarded = false;
};
