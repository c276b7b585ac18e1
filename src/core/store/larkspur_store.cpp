/*
 * Holds the user's ideas, the text being typed in the composer, and the delivery of ideas to Codex
 * tasks, on top of the records in a ModelContext. Changes follow one path: alter a record, call
 * save(), roll back if it is refused, then reload the published lists, which emit the signals.
 * Typed text goes first to a crash copy in the user defaults and reaches a draft record when a
 * timer fires, so a crash between the two loses nothing. A delivery is stored as queueing before
 * it is sent, and m_isQueueing then blocks edits until the outcome is applied. create() loads the
 * stored state before it hands the store out.
 */
#include "store/larkspur_store.h"

#include "platform/text.h"
#include "platform/uuid.h"
#include "store/larkspur_persistence.h"

#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStringMatcher>

#include <algorithm>
#include <limits>

namespace {

// Names of values kept in the user defaults between runs: the chosen source and target, the record
// behind the composer, and the text not yet written to a record. Renaming one leaves what an
// earlier run stored unread.
const QString sourceThreadKey = QStringLiteral("sourceThreadID");
const QString targetThreadKey = QStringLiteral("targetThreadID");
const QString activeDraftKey = QStringLiteral("activeDraftID");
const QString recoveryBufferKey = QStringLiteral("draftRecoveryBuffer");

// Stored in each DeliveryAttempt: the first for an outcome the bridge returned, the second for a
// delivery that start-up found still marked as queueing.
const QString methodCli = QStringLiteral("codex-cli");
const QString methodInterrupted = QStringLiteral("codex-cli-interrupted");

// Start-up and contexts.
const QString msgStartNotSaved = QStringLiteral("本地想法无法保存；中断的投递将在下次启动时标为待确认。");
const QString msgStartDiskFull =
    QStringLiteral("磁盘已满，本地想法无法保存；中断的投递将在下次启动时标为待确认。");
const QString msgCacheUnreadable = QStringLiteral("无法读取任务缓存。");
// This text and the next are also compared by threadRefreshWarningID to recognise a refresh
// warning, so no other warning may use the same wording.
const QString msgUsingCachedTasks = QStringLiteral("Codex App Server 不可用，正在使用缓存任务。");
const QString msgTasksUnavailable = QStringLiteral("暂时无法读取 Codex 任务。");
const QString msgContextNotSaved = QStringLiteral("任务上下文未能保存。");
const QString msgPinNotSaved = QStringLiteral("置顶状态未能保存。");
// Draft.
const QString msgDraftAutosaveFailed = QStringLiteral("草稿自动保存失败。");
const QString msgDraftDiskFull = QStringLiteral("磁盘已满，草稿未能自动保存。");
// Save and queue.
const QString msgSaved = QStringLiteral("想法已保存到本地。");
const QString msgSaveFailed = QStringLiteral("保存失败，内容仍保留在输入框中。");
const QString msgEnterIdea = QStringLiteral("请先输入想法。");
const QString msgChooseTarget = QStringLiteral("请先选择目标任务。");
const QString msgTargetGone = QStringLiteral("目标任务已不在 Codex 任务列表中。");
const QString msgLocalCopyFailed = QStringLiteral("无法保存本地副本，未向 Codex 投递。");
const QString msgStillUnconfirmed = QStringLiteral("投递结果仍待确认，为避免重复消息未再次排队。");
const QString msgCannotRequeue = QStringLiteral("这条想法当前不能再次排队。");
const QString msgNoTarget = QStringLiteral("这条想法没有目标任务。");
const QString msgTargetInvalid = QStringLiteral("目标任务已失效，请复制原文后选择新的任务。");
const QString msgDeliveryStatusFailed = QStringLiteral("无法保存投递状态，未向 Codex 投递。");
const QString msgQueued = QStringLiteral("已排入目标 Codex 任务的下一轮。");
const QString msgQueueFailed = QStringLiteral("排队失败，原文已保留。");
const QString msgUnconfirmed = QStringLiteral("投递结果待确认，已停止自动重试。");
const QString msgDeliveredNotSaved = QStringLiteral("投递完成，但本地状态保存失败。");
// A refused or unconfirmed outcome whose save failed: nothing was delivered for sure.
const QString msgFailedNotSaved = QStringLiteral("排队失败，本地状态也未能保存；原文已保留。");
const QString msgUnconfirmedNotSaved =
    QStringLiteral("投递结果待确认，本地状态未能保存；原文已保留，请先到目标任务确认。");
// Written into records as lastError and errorSummary, not only shown, so a new wording reaches
// only deliveries recovered after the change.
const QString msgInterrupted =
    QStringLiteral("应用在等待 Codex 确认时中断；请先到目标任务确认，避免重复投递。");
// Editing.
const QString msgEmptyText = QStringLiteral("内容不能为空，原文已保留。");
const QString msgProtectedText = QStringLiteral("已投递或待确认的原文不能修改。");
const QString msgEditNotSaved = QStringLiteral("修改未能保存。");
const QString msgRouteStatus = QStringLiteral("当前状态下不能修改任务关联。");
const QString msgChooseAvailable = QStringLiteral("请选择仍可用的 Codex 任务。");
const QString msgRouteUpdated = QStringLiteral("任务关联已更新。");
const QString msgRouteNotSaved = QStringLiteral("任务关联未能保存。");
const QString msgArchived = QStringLiteral("已归档，可立即撤销。");
const QString msgArchiveFailed = QStringLiteral("归档失败。");
const QString msgUnarchived = QStringLiteral("已撤销归档。");
const QString msgUnarchiveFailed = QStringLiteral("撤销失败。");

// In these states the text may already have reached Codex, so changing it would leave a record
// that differs from what was sent.
bool isProtected(CaptureStatus status) {
    return status == CaptureStatus::queueing || status == CaptureStatus::queued ||
           status == CaptureStatus::unknown;
}

// Looks through the archive: an idea archived after delivery still counts as queued and stays
// protected. With no earlier status recorded the answer is unknown, which is protected too, the
// cautious choice.
CaptureStatus effectiveStatus(const Capture &capture) {
    const CaptureStatus status = capture.status();
    if (status == CaptureStatus::archived) {
        return capture.statusBeforeArchive().value_or(CaptureStatus::unknown);
    }
    return status;
}

// Compares by canonical form, so "é" as one code point equals "e" followed by a combining accent.
// The plain comparison comes first and spares equal texts the normalisation.
bool sameText(const QString &a, const QString &b) {
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// Sync never touches a draft, nor changes the text of a capture on its way to Codex.
bool refusesSharedIdea(const Capture &capture, const SharedIdea &idea) {
    return capture.status() == CaptureStatus::draft ||
           (!sameText(capture.text, idea.text) && isProtected(effectiveStatus(capture)));
}

} // namespace

// Opens the default file and passes an opening error on unchanged. That is different from a failed
// load further down, which still yields a store.
LarkspurStore::CreateResult LarkspurStore::create(std::shared_ptr<CodexBridging> bridge) {
    auto context = LarkspurPersistence::makeDefaultContainer();
    if (!context) {
        return std::unexpected(context.error());
    }
    return create(std::move(*context), std::move(bridge), UserDefaults::standard(), Options{});
}

LarkspurStore::CreateResult LarkspurStore::create(std::unique_ptr<ModelContext> modelContext,
                                                  std::shared_ptr<CodexBridging> bridge,
                                                  UserDefaults &defaults) {
    return create(std::move(modelContext), std::move(bridge), defaults, Options{});
}

// Loads before returning, so the caller can read the lists at once. A refused save during the load
// becomes a notification, not an error result.
LarkspurStore::CreateResult LarkspurStore::create(std::unique_ptr<ModelContext> modelContext,
                                                  std::shared_ptr<CodexBridging> bridge,
                                                  UserDefaults &defaults, Options options) {
    auto store = std::make_unique<LarkspurStore>(Key(), std::move(modelContext), std::move(bridge), defaults,
                                                 std::move(options));
    // A load whose save was refused still shows every idea; the next start saves again.
    if (auto loaded = store->loadLocalState(); !loaded) {
        store->publishLoadFailure(loaded.error());
    }
    return store;
}

// Reads only the stored choices and sets up the timer; records are not read until loadLocalState()
// runs.
LarkspurStore::LarkspurStore(Key, std::unique_ptr<ModelContext> modelContext,
                             std::shared_ptr<CodexBridging> bridge, UserDefaults &defaults, Options options)
    : m_modelContext(std::move(modelContext))
    , m_bridge(std::move(bridge))
    , m_defaults(defaults)
    , m_options(std::move(options))
    , m_sourceThreadID(defaults.string(sourceThreadKey))
    , m_targetThreadID(defaults.string(targetThreadKey))
    , m_typedOver(defaults) {
    // With a single shot, a keystroke restarts the wait, so persistDraft() runs once, after typing
    // has paused for draftDebounce.
    m_draftPersistenceTimer.setSingleShot(true);
    m_draftPersistenceTimer.setInterval(m_options.draftDebounce);
    // Qt's default coarse timer may fire up to 5 % away from its interval.
    m_draftPersistenceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_draftPersistenceTimer, &QTimer::timeout, this, [this]() { persistDraft(); });
}

LarkspurStore::~LarkspurStore() = default;

QString LarkspurStore::interruptedDeliveryNotice() {
    return msgInterrupted;
}

// Times the store makes itself come from here, so a clock given in the options governs them all.
// Ideas from sync bring their own times instead.
QDateTime LarkspurStore::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

// Goes through setNotification(), which can withhold the message while saves are being refused.
void LarkspurStore::publish(WrenNotificationKind kind, const QString &message) {
    setNotification(WrenNotification::make(kind, message));
}

// Saves must go through here and not straight to the context, because setNotification() relies on
// m_saveRefused matching the latest result. A refusal is not undone here: the caller has to roll
// back.
std::expected<void, PersistenceError> LarkspurStore::save() {
    auto saved = m_modelContext->save();
    m_saveRefused = !saved.has_value();
    return saved;
}

// ---- Published properties ----

void LarkspurStore::setDraftText(const QString &text) {
    // Setting the same text again neither emits nor restarts the autosave wait.
    if (text == m_draftText) {
        return;
    }
    const QString previous = m_draftText;
    m_draftText = text;
    Q_EMIT draftTextChanged(m_draftText);
    updatePendingCount();
    // Text the store puts in itself comes from a record or empties the composer. Staging it would
    // write it straight back to the crash copy.
    if (m_isApplyingPersistedDraft) {
        return;
    }
    // Listeners have already been told of the new text, so going back needs a second signal. With
    // "ab" being delivered, typing "c" emits "abc" and then "ab", which returns the input field to
    // the text that was sent.
    if (m_isQueueing) {
        // The composer is frozen while a delivery is in flight.
        applyDraftText(previous);
        return;
    }
    stageDraftForPersistence();
}

// The filtered list is worked out when it is asked for, so a change of search only has to announce
// it.
void LarkspurStore::setSearchText(const QString &text) {
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    Q_EMIT searchTextChanged();
    Q_EMIT filteredCapturesChanged();
}

void LarkspurStore::setStatusFilter(std::optional<CaptureStatus> filter) {
    if (filter == m_statusFilter) {
        return;
    }
    m_statusFilter = filter;
    Q_EMIT statusFilterChanged();
    Q_EMIT filteredCapturesChanged();
}

void LarkspurStore::setNotification(const std::optional<WrenNotification> &notification) {
    // While saves are refused, the error on show stays until one succeeds: a warning, a success
    // or a clearing would hide from the user that the ideas are not being kept.
    const auto isError = [](const std::optional<WrenNotification> &shown) {
        return shown && shown->kind == WrenNotificationKind::error;
    };
    // Another error may still replace the one on show. A successful save() lowers the flag but
    // does not remove the old error; it stays until the next notification is set.
    if (m_saveRefused && isError(m_notification) && !isError(notification)) {
        return;
    }
    if (notification == m_notification) {
        return;
    }
    m_notification = notification;
    Q_EMIT notificationChanged();
}

// The source and target items are looked up in this list, so their signals go out with it even
// though the chosen IDs are the same.
void LarkspurStore::setContexts(QList<WorkContextItem> contexts) {
    if (contexts == m_contexts) {
        return;
    }
    m_contexts = std::move(contexts);
    Q_EMIT contextsChanged();
    Q_EMIT sourceContextChanged();
    Q_EMIT targetContextChanged();
}

// Changes the value and signals, but leaves the user defaults to the caller. takeRouteFrom()
// depends on this: a route taken from a draft is shown without being stored as the user's choice.
void LarkspurStore::setSourceThreadIDValue(const std::optional<QString> &threadID) {
    if (threadID == m_sourceThreadID) {
        return;
    }
    m_sourceThreadID = threadID;
    Q_EMIT sourceThreadIDChanged();
    Q_EMIT sourceContextChanged();
}

void LarkspurStore::setTargetThreadIDValue(const std::optional<QString> &threadID) {
    if (threadID == m_targetThreadID) {
        return;
    }
    m_targetThreadID = threadID;
    Q_EMIT targetThreadIDChanged();
    Q_EMIT targetContextChanged();
}

void LarkspurStore::setIsLoadingContexts(bool loading) {
    if (loading == m_isLoadingContexts) {
        return;
    }
    m_isLoadingContexts = loading;
    Q_EMIT isLoadingContextsChanged(loading);
}

// This flag is the store's lock. While it is set, saving, editing, routing, archiving, sync and a
// second delivery return early, so the record being delivered keeps its text and status.
void LarkspurStore::setIsQueueing(bool queueing) {
    if (queueing == m_isQueueing) {
        return;
    }
    m_isQueueing = queueing;
    Q_EMIT isQueueingChanged(queueing);
}

// Does not touch activeDraftKey; callers write or remove it alongside, or the next start would
// look for the wrong record. The pending count depends on this ID, hence the update.
void LarkspurStore::setActiveDraftID(const std::optional<QUuid> &id) {
    if (id == m_activeDraftID) {
        return;
    }
    m_activeDraftID = id;
    Q_EMIT activeDraftIDChanged();
    updatePendingCount();
}

// Compares with the last announced number, so calling it after any change is cheap and signals
// only a real difference.
void LarkspurStore::updatePendingCount() {
    const int count = pendingCount();
    if (count == m_pendingCount) {
        return;
    }
    m_pendingCount = count;
    Q_EMIT pendingCountChanged(count);
}

// ---- Derived ----

std::optional<WorkContextItem> LarkspurStore::sourceContext() const {
    if (!m_sourceThreadID) {
        return std::nullopt;
    }
    // A chosen thread that has left the list gives no item, yet its ID stays chosen.
    for (const WorkContextItem &item : m_contexts) {
        if (item.id == *m_sourceThreadID) {
            return item;
        }
    }
    return std::nullopt;
}

std::optional<WorkContextItem> LarkspurStore::targetContext() const {
    if (!m_targetThreadID) {
        return std::nullopt;
    }
    for (const WorkContextItem &item : m_contexts) {
        if (item.id == *m_targetThreadID) {
            return item;
        }
    }
    return std::nullopt;
}

// Adds the composer to the waiting ideas unless its record is already among them. With 3 waiting
// and unsaved text the result is 4; if the active record is one of those 3 because its delivery
// failed, it stays 3.
int LarkspurStore::pendingCount() const {
    const int count = m_waitingCount;
    if (Text::isBlank(m_draftText)) {
        return count;
    }
    if (!m_activeDraftID) {
        return count + 1;
    }
    for (const CaptureItem &item : m_captures) {
        if (item.id == *m_activeDraftID) {
            return item.status == CaptureStatus::draft ? count + 1 : count;
        }
    }
    // The active ID can be missing from m_captures: makeDraft() sets it before the list is
    // reloaded. The composer's text still counts as one.
    return count + 1;
}

// Collects the row numbers that pass, then compares them with the last results, so an unchanged
// outcome hands back the same shared list. Drafts are left out, as they belong to the composer.
QList<CaptureItem> LarkspurStore::filteredCaptures() const {
    const QString query = Text::searchFolded(Text::trimmed(m_searchText));
    std::optional<QStringMatcher> matcher;
    if (!query.isEmpty()) {
        ensureSearchKeys();
        matcher.emplace(query);
    }
    // An absent title folds to empty, which contains no non-empty query.
    const auto holdsQuery = [&matcher](const QString &key) {
        return !key.isEmpty() && matcher->indexIn(key) >= 0;
    };
    std::vector<qsizetype> passing;
    passing.reserve(std::size_t(m_captures.size()));
    for (qsizetype i = 0; i < m_captures.size(); ++i) {
        const CaptureItem &item = m_captures.at(i);
        if (item.status == CaptureStatus::draft) {
            continue;
        }
        if (m_statusFilter && *m_statusFilter != item.status) {
            continue;
        }
        // Past the check above, a set filter equals the item's status, so this drops archived
        // ideas exactly when no filter is set.
        if (item.status == CaptureStatus::archived && m_statusFilter != CaptureStatus::archived) {
            continue;
        }
        if (matcher) {
            const SearchKeys &keys = m_searchKeys.at(i);
            if (!holdsQuery(keys.text) && !holdsQuery(keys.sourceTitle) && !holdsQuery(keys.targetTitle)) {
                continue;
            }
        }
        passing.push_back(i);
    }
    if (qsizetype(passing.size()) == m_captures.size()) {
        m_lastFiltered.reset();
        return m_captures; // shares the list instead of copying it
    }
    // Equal row numbers mean equal items only because both kept results are reset whenever
    // m_captures changes. Code that alters that list elsewhere must reset them too.
    if (m_lastFiltered && m_lastFiltered->rows == passing) {
        return m_lastFiltered->items;
    }
    // A search that keeps every row, or its clearing, gets the list without a search back.
    if (m_unsearched && m_unsearched->rows == passing) {
        return m_unsearched->items;
    }
    // Results with and without a search are kept apart, so typing a query does not push out the
    // list to return to once it is cleared.
    QList<CaptureItem> result;
    result.reserve(qsizetype(passing.size()));
    for (const qsizetype i : passing) {
        result.append(m_captures.at(i));
    }
    (matcher ? m_lastFiltered : m_unsearched) = FilteredRows{std::move(passing), result};
    return result;
}

// ---- Start-up and task contexts ----

std::expected<void, PersistenceError> LarkspurStore::loadLocalState() {
    // Contexts come first because the titles and the default route used below are looked up in
    // m_contexts.
    reloadContexts();
    // A refused save of the recovery (a full disk) must not keep the ideas from showing: the
    // deliveries stay as they were in the file, and every later start tries again.
    const auto recovered = recoverInterruptedQueues();
    // Needed whether or not the recovery was saved: on the first load it builds the list, and
    // after a rollback it shows the records as they stand.
    reloadCaptures();

    // The composer is frozen while a delivery is in flight; leave it alone then.
    if (!m_isQueueing) {
        // Must run before a draft is chosen, since it reads activeDraftKey and the branch for the
        // newest draft overwrites that key.
        dropCrashCopyOfSavedText();
        Capture *remembered = nullptr;
        // The stored ID counts only if its record is still a draft or a failed delivery. Any other
        // status means the composer had finished with it.
        if (const auto key = m_defaults.string(activeDraftKey)) {
            if (const auto id = Uuid::parse(*key)) {
                Capture *capture = fetchCapture(*id);
                if (capture && (capture->status() == CaptureStatus::draft ||
                                capture->status() == CaptureStatus::failed)) {
                    remembered = capture;
                }
            }
        }
        if (remembered) {
            setActiveDraftID(remembered->id);
            applyDraftText(remembered->text);
            takeRouteFrom(*remembered);
        } else if (Capture *newest = m_composerDiscarded ? nullptr : newestDraft()) {
            // Taken when no usable ID was remembered, unless the user discarded the composer in
            // this run. Without that check, a second load from bootstrap() would bring the
            // discarded draft back.
            setActiveDraftID(newest->id);
            m_defaults.setValue(activeDraftKey, Uuid::format(newest->id));
            applyDraftText(newest->text);
            takeRouteFrom(*newest);
        }
    }

    // Goes before the crash copy is restored, because writing that copy stamps the chosen source
    // and target on the record.
    applyInitialContextIfNeeded();

    // The crash copy is written on each keystroke and removed once a record has the text, so
    // whatever is left is newer than the record. Applied last, it wins, which also keeps unsaved
    // typing through a second load.
    if (!m_isQueueing) {
        restoreDraftRecoveryBufferIfNeeded();
    }
    return recovered;
}

void LarkspurStore::publishLoadFailure(PersistenceError error) {
    publish(WrenNotificationKind::error,
            error == PersistenceError::diskFull ? msgStartDiskFull : msgStartNotSaved);
}

void LarkspurStore::dropCrashCopyOfSavedText() {
    // A crash between saving the composer and removing its crash copy leaves the copy behind;
    // bringing it back as a draft would show the saved idea twice.
    if (!m_defaults.contains(recoveryBufferKey)) {
        return;
    }
    const auto key = m_defaults.string(activeDraftKey);
    const auto id = key ? Uuid::parse(*key) : std::nullopt;
    const Capture *capture = id ? fetchCapture(*id) : nullptr;
    // For a draft or a failed delivery the composer is still editing this record, so the copy may
    // hold newer words and is kept.
    if (!capture || capture->status() == CaptureStatus::draft || capture->status() == CaptureStatus::failed) {
        return;
    }
    // A copy that differs from the record holds words the record lacks, so it stays for
    // restoreDraftRecoveryBufferIfNeeded().
    if (sameText(m_defaults.string(recoveryBufferKey).value_or(QString()), capture->text)) {
        markDraftPersistenceComplete();
    }
}

// A side missing from the record leaves the current choice as it is instead of clearing it.
void LarkspurStore::takeRouteFrom(const Capture &capture) {
    if (capture.sourceThreadID) {
        setSourceThreadIDValue(capture.sourceThreadID);
    }
    if (capture.targetThreadID) {
        setTargetThreadIDValue(capture.targetThreadID);
    }
}

// Loads again although create() has already done so. That repeats the recovery if its save was
// refused before, and a delivery in flight is left out of it.
QCoro::Task<void> LarkspurStore::bootstrap() {
    if (auto loaded = loadLocalState(); !loaded) {
        publishLoadFailure(loaded.error());
    }
    co_await refreshThreads();
}

QCoro::Task<void> LarkspurStore::refreshThreads() {
    if (m_isLoadingContexts || m_isQueueing) {
        co_return;
    }
    // Noted before the wait, so that afterwards only a warning left by an earlier refresh is
    // cleared. A message published during the wait has a different ID and stays.
    const std::optional<QUuid> warningID = threadRefreshWarningID(m_notification);
    setIsLoadingContexts(true);

    // The store can be destroyed during the wait. The guard then turns null, and no member may be
    // touched after that.
    QPointer<LarkspurStore> guard(this);
    std::shared_ptr<CodexBridging> bridge = m_bridge; // the bridge outlives the call
    const auto listed = co_await bridge->listThreads();
    if (!guard) {
        co_return;
    }

    bool succeeded = false;
    if (listed) {
        if (mergeContexts(*listed)) {
            // fillMissingRouteTitles() finds titles through m_contexts, so the merged list has to
            // be in place first.
            reloadContexts();
            if (fillMissingRouteTitles()) {
                reloadCaptures();
                succeeded = true;
            }
        }
    }
    if (succeeded) {
        applyInitialContextIfNeeded();
        const std::optional<QUuid> currentID =
            m_notification ? std::optional<QUuid>(m_notification->id) : std::nullopt;
        if (currentID == warningID) {
            setNotification(std::nullopt);
        }
    } else {
        // Serves a failed listing and a refused save alike: unsaved changes are undone and the
        // stored tasks shown again. If only the titles could not be saved, the merge before them
        // was already stored and remains.
        m_modelContext->rollback();
        reloadContexts();
        applyInitialContextIfNeeded();
        // An empty list means there is nothing to fall back on; otherwise the cached tasks stay
        // usable and the warning says so.
        publish(WrenNotificationKind::warning,
                m_contexts.isEmpty() ? msgTasksUnavailable : msgUsingCachedTasks);
    }
    setIsLoadingContexts(false);
}

// Returns the ID only for the two warnings that refreshThreads() publishes, so other notifications
// are never cleared by a refresh.
std::optional<QUuid>
LarkspurStore::threadRefreshWarningID(const std::optional<WrenNotification> &notification) const {
    if (notification && notification->kind == WrenNotificationKind::warning &&
        (notification->message == msgTasksUnavailable || notification->message == msgUsingCachedTasks)) {
        return notification->id;
    }
    return std::nullopt;
}

std::expected<void, PersistenceError> LarkspurStore::mergeContexts(const QList<WorkContextItem> &items) {
    QHash<QString, WorkContext *> index;
    for (WorkContext *row : m_modelContext->workContexts()) {
        // Each row starts as unavailable and is switched back on if it is listed. With A and B
        // stored and B and C listed, A stays as unavailable, B is updated and C is inserted.
        row->isAvailable = false;
        index.insert(row->threadID, row);
    }
    for (const WorkContextItem &item : items) {
        if (WorkContext *row = index.value(item.id, nullptr)) {
            // The pin and the time of last selection are left alone here because they are set
            // locally. The pin from the listing is used only when a row is first inserted.
            row->title = item.title;
            row->projectDirectory = item.projectDirectory;
            row->projectID = item.projectID;
            row->recency = item.recency;
            row->isAvailable = true;
            continue;
        }
        m_modelContext->insert(WorkContext{
            .threadID = item.id,
            .title = item.title,
            .projectDirectory = item.projectDirectory,
            .projectID = item.projectID,
            .isPinned = item.isPinned,
            .isAvailable = true,
            .recency = item.recency,
            .lastSelectedAt = std::nullopt,
        });
    }
    return save();
}

// Orders by availability, then pin, then larger recency, with the thread ID settling ties. An
// unpinned available task therefore precedes a pinned unavailable one.
// applyInitialContextIfNeeded() takes the first match, so this order also decides the default
// task.
void LarkspurStore::reloadContexts() {
    QList<WorkContext *> rows = m_modelContext->workContexts();
    std::stable_sort(rows.begin(), rows.end(), [](const WorkContext *a, const WorkContext *b) {
        if (a->isAvailable != b->isAvailable) {
            return a->isAvailable;
        }
        if (a->isPinned != b->isPinned) {
            return a->isPinned;
        }
        if (a->recency != b->recency) {
            return a->recency > b->recency;
        }
        return Text::scalarLess(a->threadID, b->threadID);
    });
    QList<WorkContextItem> items;
    items.reserve(rows.size());
    for (const WorkContext *row : rows) {
        items.append(row->item());
    }
    setContexts(std::move(items));
}

namespace {

// Newest first; an invalid date sorts after every valid one, as QDateTime orders them.
qint64 updatedKey(const QDateTime &updatedAt) {
    return updatedAt.isValid() ? updatedAt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Drafts are not counted here; pendingCount() adds the composer itself. Queued and archived ideas
// need nothing more from the user.
bool isWaiting(CaptureStatus status) {
    return status == CaptureStatus::saved || status == CaptureStatus::queueing ||
           status == CaptureStatus::failed || status == CaptureStatus::unknown;
}

} // namespace

// Uses the same folding as the query in filteredCaptures(). If the two differed, matches would be
// missed.
LarkspurStore::SearchKeys LarkspurStore::foldedKeys(const CaptureItem &item) {
    const auto fold = [](const std::optional<QString> &text) {
        return text ? Text::searchFolded(*text) : QString();
    };
    return {Text::searchFolded(item.text), fold(item.sourceTitle), fold(item.targetTitle)};
}

void LarkspurStore::reloadCaptures() {
    ModelContext::CaptureChanges changes = m_modelContext->takeCaptureChanges();
    // A full rebuild counts as a change even if it gives the same items, while a partial refresh
    // reports whether an item really differed. That way a save that alters no idea emits nothing.
    const bool changed =
        changes.everything ? (rebuildCaptureList(), true) : refreshCaptureList(changes.written);
    if (!changed) {
        return;
    }
    // Emitted only once the list, search keys and waiting count agree, since a listener may read
    // them straight away.
    Q_EMIT capturesChanged();
    Q_EMIT filteredCapturesChanged();
    updatePendingCount();
}

// Builds the list anew from the records. m_captures, m_listed and, once folded, m_searchKeys share
// one index, so they have to be replaced together.
void LarkspurStore::rebuildCaptureList() {
    const QList<Capture *> &rows = m_modelContext->captures();
    QList<ListedCapture> listed;
    listed.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        listed.append({rows.at(i), updatedKey(rows.at(i)->updatedAt), i});
    }
    // Newest first; captures updated at the same moment keep the records' order.
    std::sort(listed.begin(), listed.end(), [](const ListedCapture &a, const ListedCapture &b) {
        return a.updatedKey != b.updatedKey ? a.updatedKey > b.updatedKey : a.rank < b.rank;
    });
    QList<CaptureItem> items;
    items.reserve(listed.size());
    int waiting = 0;
    for (const ListedCapture &entry : std::as_const(listed)) {
        items.append(entry.record->item());
        waiting += isWaiting(items.constLast().status) ? 1 : 0;
    }
    m_captures = std::move(items);
    m_lastFiltered.reset();
    m_unsearched.reset();
    m_listed = std::move(listed);
    // Ranks are positions in the records, so five rows take 0 to 4 and the next new record gets 5,
    // which sorts it after them when times are equal.
    m_nextRank = rows.size();
    m_waitingCount = waiting;
    // Once folded, texts stay folded: the next keystroke must not fold them all again.
    const bool wasFolded = m_searchKeysReady;
    m_searchKeys.clear();
    m_searchKeysReady = false;
    if (wasFolded) {
        ensureSearchKeys();
    }
}

// Moves only the written records: each changed row is taken out and put back at its sorted place,
// which avoids sorting and folding everything after a small edit. The parallel lists must change
// at the same index in each step.
bool LarkspurStore::refreshCaptureList(const QList<const Capture *> &written) {
    bool changed = false;
    for (const Capture *record : written) {
        CaptureItem item = record->item();
        const auto found =
            std::find_if(m_listed.cbegin(), m_listed.cend(),
                         [record](const ListedCapture &entry) { return entry.record == record; });
        qint64 rank = m_nextRank;
        std::optional<SearchKeys> keys;
        if (found != m_listed.cend()) {
            const qsizetype at = found - m_listed.cbegin();
            const CaptureItem &before = m_captures.at(at);
            // An unchanged item keeps its row, so the kept filter results stay valid and no signal
            // follows.
            if (before == item) {
                continue;
            }
            // Keeping the old rank stops an edited idea from changing places with others of the
            // same time. It is copied now because the removal below invalidates the iterator.
            rank = found->rank;
            // Archiving or a status change leaves the three searched texts alone, so their folded
            // forms can move along with the row.
            if (m_searchKeysReady && before.text == item.text && before.sourceTitle == item.sourceTitle &&
                before.targetTitle == item.targetTitle) {
                keys = m_searchKeys.at(at);
            }
            // The old status is taken off here and the new one added below: going from saved to
            // queued gives -1 and then 0. It must come before the removal, because "before" refers
            // into m_captures.
            m_waitingCount -= isWaiting(before.status) ? 1 : 0;
            m_captures.removeAt(at);
            m_listed.removeAt(at);
            if (m_searchKeysReady) {
                m_searchKeys.removeAt(at);
            }
        } else {
            ++m_nextRank; // a new record comes after every earlier one
        }
        const ListedCapture entry{record, updatedKey(item.updatedAt), rank};
        // Binary search, valid only while the list keeps the order set by rebuildCaptureList().
        // With times 900, 700 and 500, a new record at 700 passes the first two, since its rank is
        // higher, and lands at index 2.
        const auto place =
            std::partition_point(m_listed.cbegin(), m_listed.cend(), [&entry](const ListedCapture &other) {
                return other.updatedKey != entry.updatedKey ? other.updatedKey > entry.updatedKey
                                                            : other.rank < entry.rank;
            });
        const qsizetype at = place - m_listed.cbegin();
        m_waitingCount += isWaiting(item.status) ? 1 : 0;
        // Has to come before the item is moved into m_captures below, because folding reads its
        // texts.
        if (m_searchKeysReady) {
            m_searchKeys.insert(at, keys ? *keys : foldedKeys(item));
        }
        m_listed.insert(at, entry);
        m_captures.insert(at, std::move(item));
        m_lastFiltered.reset();
        m_unsearched.reset();
        changed = true;
    }
    return changed;
}

// Lets the folding be done ahead of time, so that the first search does not have to wait for it.
void LarkspurStore::prepareSearch() {
    ensureSearchKeys();
}

// Folds on first use only. After that the two list updates keep the keys in step, and a search
// never folds the whole list again.
void LarkspurStore::ensureSearchKeys() const {
    if (m_searchKeysReady) {
        return;
    }
    m_searchKeys.clear();
    m_searchKeys.reserve(m_captures.size());
    for (const CaptureItem &item : m_captures) {
        m_searchKeys.append(foldedKeys(item));
    }
    m_searchKeysReady = true;
}

Capture *LarkspurStore::fetchCapture(const QUuid &id) const {
    return m_modelContext->capture(id);
}

std::optional<QString> LarkspurStore::storedText(const QUuid &id) const {
    const Capture *capture = fetchCapture(id);
    return capture ? std::optional(capture->text) : std::nullopt;
}

// Fills only missing or blank titles, so an idea keeps the title it was given even if the task is
// renamed later. updatedAt is left alone, as this is no edit and must not reorder the list. With
// nothing to fill it succeeds without saving.
std::expected<void, PersistenceError> LarkspurStore::fillMissingRouteTitles() {
    bool changed = false;
    for (Capture *capture : m_modelContext->captures()) {
        const auto sourceTitle = contextTitle(capture->sourceThreadID);
        if ((!capture->sourceTitle || Text::isBlank(*capture->sourceTitle)) && sourceTitle) {
            capture->sourceTitle = sourceTitle;
            changed = true;
        }
        const auto targetTitle = contextTitle(capture->targetThreadID);
        if ((!capture->targetTitle || Text::isBlank(*capture->targetTitle)) && targetTitle) {
            capture->targetTitle = targetTitle;
            changed = true;
        }
    }
    if (!changed) {
        return {};
    }
    return save();
}

// Finds unavailable tasks too, so a cached task still supplies its title.
std::optional<QString> LarkspurStore::contextTitle(const std::optional<QString> &threadID) const {
    if (!threadID) {
        return std::nullopt;
    }
    for (const WorkContextItem &item : m_contexts) {
        if (item.id == *threadID) {
            return item.title;
        }
    }
    return std::nullopt;
}

// Picks the first available pinned task, or else the first available one, and fills only sides
// with no choice yet.
void LarkspurStore::applyInitialContextIfNeeded() {
    const WorkContextItem *candidate = nullptr;
    for (const WorkContextItem &item : m_contexts) {
        if (item.isAvailable && item.isPinned) {
            candidate = &item;
            break;
        }
    }
    if (!candidate) {
        for (const WorkContextItem &item : m_contexts) {
            if (item.isAvailable) {
                candidate = &item;
                break;
            }
        }
    }
    if (!candidate) {
        return;
    }
    const QString candidateID = candidate->id; // the list may be rebuilt below
    // A refresh can finish while a delivery started during its wait is still running, and the
    // route must not change then.
    if (!m_sourceThreadID && !m_isQueueing) {
        setSourceThreadIDValue(candidateID);
        m_defaults.setValue(sourceThreadKey, candidateID);
        markContextSelected(candidateID);
        updateActiveDraftContext();
    }
    if (!m_targetThreadID) {
        // The target follows the source. With nothing chosen and task A on top, both become A;
        // with B already chosen as the source, the target becomes B.
        const QString target = m_sourceThreadID.value_or(candidateID);
        if (!m_isQueueing) {
            setTargetThreadIDValue(target);
            m_defaults.setValue(targetThreadKey, target);
            markContextSelected(target);
            updateActiveDraftContext();
        }
    }
}

void LarkspurStore::setSource(const std::optional<QString> &threadID) {
    select(threadID, sourceThreadKey, &LarkspurStore::setSourceThreadIDValue);
}

void LarkspurStore::setTarget(const std::optional<QString> &threadID) {
    select(threadID, targetThreadKey, &LarkspurStore::setTargetThreadIDValue);
}

// Shared by both sides: sets the value, stores it, notes the time of selection and copies the
// route into the active draft.
void LarkspurStore::select(const std::optional<QString> &threadID, const QString &defaultsKey,
                           void (LarkspurStore::*setValue)(const std::optional<QString> &)) {
    if (m_isQueueing) {
        return;
    }
    (this->*setValue)(threadID);
    if (threadID) {
        m_defaults.setValue(defaultsKey, *threadID);
    } else {
        // Clearing a side removes its key, so the next applyInitialContextIfNeeded() chooses a
        // default again.
        m_defaults.remove(defaultsKey);
    }
    markContextSelected(threadID);
    updateActiveDraftContext();
}

void LarkspurStore::markContextSelected(const std::optional<QString> &threadID) {
    if (!threadID) {
        return;
    }
    WorkContext *row = m_modelContext->workContext(*threadID);
    if (!row) {
        return;
    }
    row->lastSelectedAt = now();
    // A refusal is undone without a message, since only the time of selection is lost.
    if (!save()) {
        m_modelContext->rollback();
    }
}

// Without a draft record there is nothing to update: makeDraft() will use the chosen threads when
// one is created. A failed idea in the composer takes the new route but keeps its status.
void LarkspurStore::updateActiveDraftContext() {
    Capture *draft = activeDraft();
    if (!draft) {
        return;
    }
    applySelectedContexts(*draft);
    draft->updatedAt = now();
    if (!save()) {
        m_modelContext->rollback();
        reloadCaptures();
        publish(WrenNotificationKind::error, msgContextNotSaved);
        return;
    }
    reloadCaptures();
}

void LarkspurStore::setPinned(bool isPinned, const QString &threadID) {
    if (m_isQueueing) {
        return;
    }
    WorkContext *row = m_modelContext->workContext(threadID);
    if (!row) {
        return;
    }
    // The pin takes part in the sort, so the list is reloaded on both paths: to move the row, or
    // to show the old state after a rollback.
    row->isPinned = isPinned;
    if (!save()) {
        m_modelContext->rollback();
        reloadContexts();
        publish(WrenNotificationKind::error, msgPinNotSaved);
        return;
    }
    reloadContexts();
}

// ---- Composer draft ----

void LarkspurStore::applyDraftText(const QString &text) {
    // With this set, setDraftText() still emits and updates the count but returns before staging
    // the text.
    m_isApplyingPersistedDraft = true;
    setDraftText(text);
    m_isApplyingPersistedDraft = false;
}

void LarkspurStore::stageDraftForPersistence() {
    m_defaults.setValue(recoveryBufferKey, m_draftText); // synced to disk before the keystroke returns
    // Outlasts the timer: if the wait is cancelled or the write refused, this still tells
    // flushDraft() that text is unsaved.
    m_hasPendingDraftPersistence = true;
    m_draftPersistenceTimer.start(); // restarts a running wait
}

// Stops only the wait. The pending flag and the crash copy remain, so the text can still be
// flushed or restored at the next start.
void LarkspurStore::cancelDraftPersistenceTask() {
    m_draftPersistenceTimer.stop();
}

// After a refused write the flag and crash copy stay as they were. The timer does not start again
// by itself; the next keystroke or flushDraft() tries again.
void LarkspurStore::persistDraft() {
    if (!m_hasPendingDraftPersistence) {
        return;
    }
    if (const auto written = writeComposerCapture(m_draftText, CaptureStatus::draft); !written) {
        publishDraftWriteFailure(written.error());
        return;
    }
    markDraftPersistenceComplete();
}

// The one way composer text gets into a record, whether as draft, saved or queueing, so an idea
// keeps its ID from draft to delivery. It leaves the crash copy alone; callers remove that once
// the write has succeeded.
std::expected<Capture *, PersistenceError> LarkspurStore::writeComposerCapture(const QString &text,
                                                                               CaptureStatus status) {
    // Remembered before makeDraft() replaces it. If the save is refused, the new record is rolled
    // back and the composer must point to the earlier one again.
    const std::optional<QUuid> previousID = m_activeDraftID;
    Capture *capture = activeDraft();
    if (!capture) {
        capture = makeDraft(text);
    }
    capture->text = text;
    applySelectedContexts(*capture);
    // Autosaving an edited failed idea turns it back into a draft, and the old error is cleared
    // with it.
    capture->setStatus(status);
    capture->updatedAt = now();
    capture->lastError = std::nullopt;
    if (auto saved = save(); !saved) {
        m_modelContext->rollback();
        restoreActiveDraftReference(previousID);
        reloadCaptures();
        return std::unexpected(saved.error());
    }
    reloadCaptures();
    return capture;
}

void LarkspurStore::publishDraftWriteFailure(PersistenceError error) {
    publish(WrenNotificationKind::error,
            error == PersistenceError::diskFull ? msgDraftDiskFull : msgDraftAutosaveFailed);
}

// Removes the last copy of text that is in no record, so call it only once the text is stored or
// meant to be dropped.
void LarkspurStore::markDraftPersistenceComplete() {
    cancelDraftPersistenceTask();
    m_defaults.remove(recoveryBufferKey);
    m_hasPendingDraftPersistence = false;
}

// Writes pending text at once instead of waiting for the timer. Nothing is written when nothing is
// pending or a delivery is in flight.
void LarkspurStore::flushDraft() {
    if (m_isQueueing || !m_hasPendingDraftPersistence) {
        return;
    }
    cancelDraftPersistenceTask();
    persistDraft();
}

// Returns null once the record has moved on, for example to saved or queued. New text then goes
// into a new record and cannot overwrite a finished idea.
Capture *LarkspurStore::activeDraft() const {
    if (!m_activeDraftID) {
        return nullptr;
    }
    Capture *capture = fetchCapture(*m_activeDraftID);
    if (!capture) {
        return nullptr;
    }
    const CaptureStatus status = capture->status();
    return status == CaptureStatus::draft || status == CaptureStatus::failed ? capture : nullptr;
}

// Inserts without saving. writeComposerCapture() saves afterwards and puts the old reference back
// if that is refused.
Capture *LarkspurStore::makeDraft(const QString &text) {
    const QDateTime time = now();
    Capture capture(m_options.newCaptureID ? m_options.newCaptureID() : Uuid::create(), text,
                    m_sourceThreadID, m_targetThreadID, contextTitle(m_sourceThreadID),
                    contextTitle(m_targetThreadID), time, time, CaptureStatus::draft, std::nullopt,
                    std::nullopt);
    Capture *inserted = m_modelContext->insert(capture);
    setActiveDraftID(inserted->id);
    m_defaults.setValue(activeDraftKey, Uuid::format(inserted->id));
    return inserted;
}

// Replaces both sides in full, so a cleared choice clears the ID and title in the record too.
// Titles are stored beside the IDs because a task may later leave the list.
void LarkspurStore::applySelectedContexts(Capture &capture) const {
    capture.sourceThreadID = m_sourceThreadID;
    capture.targetThreadID = m_targetThreadID;
    capture.sourceTitle = contextTitle(m_sourceThreadID);
    capture.targetTitle = contextTitle(m_targetThreadID);
}

void LarkspurStore::restoreActiveDraftReference(const std::optional<QUuid> &id) {
    setActiveDraftID(id);
    if (id) {
        m_defaults.setValue(activeDraftKey, Uuid::format(*id));
    } else {
        m_defaults.remove(activeDraftKey);
    }
}

// On equal times the first draft found is kept. Returns null when there are no drafts.
Capture *LarkspurStore::newestDraft() const {
    Capture *best = nullptr;
    for (Capture *capture : m_modelContext->captures(rawValue(CaptureStatus::draft))) {
        if (!best || best->updatedAt < capture->updatedAt) {
            best = capture;
        }
    }
    return best;
}

void LarkspurStore::restoreDraftRecoveryBufferIfNeeded() {
    if (!m_defaults.contains(recoveryBufferKey)) {
        return;
    }
    const QString text = m_defaults.string(recoveryBufferKey).value_or(QString());
    if (const auto written = writeComposerCapture(text, CaptureStatus::draft); !written) {
        // A full disk must not keep the ideas from showing: the text waits in the composer and
        // in its crash copy, as after a failed autosave, and the next flush or start tries again.
        applyDraftText(text);
        // Set by hand because applyDraftText() does not stage; without it flushDraft() would skip
        // this text.
        m_hasPendingDraftPersistence = true;
        publishDraftWriteFailure(written.error());
        return;
    }
    applyDraftText(text);
    // Comes only after the record has been saved, so until then the crash copy is still there to
    // restore from.
    m_defaults.remove(recoveryBufferKey);
    m_hasPendingDraftPersistence = false;
}

// Detaches the composer from its draft record without deleting the record. The flag set below
// keeps a later load in this run from picking it up again as the newest draft.
void LarkspurStore::discardActiveDraft() {
    if (m_isQueueing) {
        return;
    }
    markDraftPersistenceComplete();
    m_composerDiscarded = true;
    setActiveDraftID(std::nullopt);
    m_defaults.remove(activeDraftKey);
    applyDraftText(QString());
    setNotification(std::nullopt);
}

void LarkspurStore::clearComposer() {
    markDraftPersistenceComplete();
    setActiveDraftID(std::nullopt);
    m_defaults.remove(activeDraftKey);
    applyDraftText(QString());
}

// ---- Saving and queueing ----

std::optional<QUuid> LarkspurStore::saveCurrent() {
    if (m_isQueueing) {
        return std::nullopt;
    }
    cancelDraftPersistenceTask();
    if (Text::isBlank(m_draftText)) {
        return std::nullopt;
    }
    const auto saved = writeComposerCapture(m_draftText, CaptureStatus::saved);
    if (!saved) {
        // The rollback took the text out of the record again, so it is put back in the crash copy
        // and the autosave wait restarts.
        stageDraftForPersistence();
        publish(WrenNotificationKind::error, msgSaveFailed);
        return std::nullopt;
    }
    const QUuid id = (*saved)->id;
    clearComposer();
    publish(WrenNotificationKind::success, msgSaved);
    return id;
}

void LarkspurStore::newCapture() {
    if (m_isQueueing) {
        return;
    }
    if (!Text::isBlank(m_draftText)) {
        // When the save is refused the text stays in the composer, together with the error just
        // published.
        if (!saveCurrent()) {
            return;
        }
    } else {
        clearComposer();
    }
    // Also removes the "saved" message that saveCurrent() has just published, so the new idea
    // starts without one.
    setNotification(std::nullopt);
}

// A thread that is not in the list counts as unavailable.
bool LarkspurStore::isThreadAvailable(const QString &threadID) const {
    for (const WorkContextItem &item : m_contexts) {
        if (item.id == threadID) {
            return item.isAvailable;
        }
    }
    return false;
}

QCoro::Task<void> LarkspurStore::queueCurrent() {
    if (m_isQueueing) {
        co_return;
    }
    cancelDraftPersistenceTask();
    if (Text::isBlank(m_draftText)) {
        publish(WrenNotificationKind::warning, msgEnterIdea);
        co_return;
    }
    if (!m_targetThreadID) {
        publish(WrenNotificationKind::warning, msgChooseTarget);
        co_return;
    }
    const QString target = *m_targetThreadID;
    if (!isThreadAvailable(target)) {
        publish(WrenNotificationKind::warning, msgTargetGone);
        co_return;
    }
    setIsQueueing(true);
    // Stored as queueing before anything is sent. If the app stops during the wait, the next start
    // finds this status and marks the idea unknown, so it is neither lost nor sent again
    // unnoticed.
    const auto written = writeComposerCapture(m_draftText, CaptureStatus::queueing);
    if (!written) {
        stageDraftForPersistence();
        publish(WrenNotificationKind::error, msgLocalCopyFailed);
        setIsQueueing(false);
        co_return;
    }
    // The pointer is used again after the wait, so ModelContext must keep a record at the same
    // address while other rows are added.
    Capture *capture = *written;
    markDraftPersistenceComplete();

    const QString message = m_draftText;
    // Keeps a load that runs during the wait from treating this delivery as interrupted.
    m_inFlightCaptureID = capture->id;
    QPointer<LarkspurStore> guard(this);
    std::shared_ptr<CodexBridging> bridge = m_bridge;
    const QueueDeliveryOutcome outcome = co_await bridge->queue(message, target);
    if (!guard) {
        co_return; // the store is gone; the next start-up settles the capture as unknown
    }
    m_inFlightCaptureID.reset();
    applyQueueOutcome(outcome, *capture, true);
    // Released last, so listeners find the record and the composer already settled.
    setIsQueueing(false);
}

// The ID arrives by reference, and the caller's value may be gone once the coroutine has been
// suspended. Use it only before the wait.
QCoro::Task<void> LarkspurStore::queue(const QUuid &captureID) {
    if (m_isQueueing) {
        co_return;
    }
    Capture *capture = fetchCapture(captureID);
    if (!capture) {
        co_return;
    }
    const CaptureStatus status = capture->status();
    // An unknown delivery may have arrived, so sending it again could post the idea twice. Only
    // saved and failed ideas may go out.
    if (status != CaptureStatus::saved && status != CaptureStatus::failed) {
        publish(WrenNotificationKind::warning,
                status == CaptureStatus::unknown ? msgStillUnconfirmed : msgCannotRequeue);
        co_return;
    }
    if (!capture->targetThreadID) {
        publish(WrenNotificationKind::warning, msgNoTarget);
        co_return;
    }
    const QString target = *capture->targetThreadID;
    if (!isThreadAvailable(target)) {
        publish(WrenNotificationKind::warning, msgTargetInvalid);
        co_return;
    }
    if (Text::isBlank(capture->text)) {
        co_return;
    }
    setIsQueueing(true);
    capture->setStatus(CaptureStatus::queueing);
    capture->updatedAt = now();
    capture->lastError = std::nullopt;
    // Nothing is sent unless the queueing status is stored; otherwise an interrupted delivery
    // would leave no trace for the next start.
    if (!save()) {
        m_modelContext->rollback();
        reloadCaptures();
        publish(WrenNotificationKind::error, msgDeliveryStatusFailed);
        setIsQueueing(false);
        co_return;
    }
    reloadCaptures();

    const QString message = capture->text;
    m_inFlightCaptureID = capture->id;
    QPointer<LarkspurStore> guard(this);
    std::shared_ptr<CodexBridging> bridge = m_bridge;
    const QueueDeliveryOutcome outcome = co_await bridge->queue(message, target);
    if (!guard) {
        co_return;
    }
    m_inFlightCaptureID.reset();
    applyQueueOutcome(outcome, *capture, false);
    setIsQueueing(false);
}

// Records the outcome on the idea and as a DeliveryAttempt in a single save, so the two cannot
// disagree. Only then is the composer released.
void LarkspurStore::applyQueueOutcome(const QueueDeliveryOutcome &outcome, Capture &capture,
                                      bool clearDraftOnSuccess) {
    DeliveryAttempt attempt{
        .id = Uuid::create(),
        .captureID = capture.id,
        .method = methodCli,
        .attemptedAt = now(),
        .exitCode = std::nullopt,
        .errorSummary = std::nullopt,
    };
    switch (outcome.kind()) {
    case QueueDeliveryOutcome::Kind::queued:
        capture.setStatus(CaptureStatus::queued);
        capture.lastError = std::nullopt;
        attempt.exitCode = outcome.exitCode();
        publish(WrenNotificationKind::success, msgQueued);
        break;
    case QueueDeliveryOutcome::Kind::failed: {
        // The same summary goes to the idea and to the attempt, and the bridge's message is stored
        // only by way of allowlistedSummary().
        const QString summary = allowlistedSummary(outcome.message(), QueueDeliveryDiagnostic::queueFailed);
        capture.setStatus(CaptureStatus::failed);
        capture.lastError = summary;
        attempt.exitCode = outcome.exitCode();
        attempt.errorSummary = summary;
        publish(WrenNotificationKind::error, msgQueueFailed);
        break;
    }
    case QueueDeliveryOutcome::Kind::unknown: {
        const QString summary =
            allowlistedSummary(outcome.message(), QueueDeliveryDiagnostic::timeoutUnconfirmed);
        capture.setStatus(CaptureStatus::unknown);
        capture.lastError = summary;
        attempt.errorSummary = summary;
        publish(WrenNotificationKind::warning, msgUnconfirmed);
        break;
    }
    }
    capture.updatedAt = now();
    m_modelContext->insert(attempt);
    if (save()) {
        // After a failure the composer keeps its text, and the failed record stays its active
        // draft for another try. An unknown outcome does release it, since sending again might
        // duplicate the message.
        if (outcome.kind() != QueueDeliveryOutcome::Kind::failed) {
            releaseComposerAfterDelivery(capture, clearDraftOnSuccess);
        }
        reloadCaptures();
        return;
    }
    // Takes back the new status and the attempt together. The stored idea is still queueing, so a
    // later load settles it as unknown.
    m_modelContext->rollback();
    reloadCaptures();
    // Only a certain delivery may clear the composer and be reported as delivered;
    // otherwise the text stays where the user typed it.
    switch (outcome.kind()) {
    case QueueDeliveryOutcome::Kind::queued:
        releaseComposerAfterDelivery(capture, clearDraftOnSuccess);
        publish(WrenNotificationKind::error, msgDeliveredNotSaved);
        break;
    case QueueDeliveryOutcome::Kind::failed:
        publish(WrenNotificationKind::error, msgFailedNotSaved);
        break;
    case QueueDeliveryOutcome::Kind::unknown:
        publish(WrenNotificationKind::error, msgUnconfirmedNotSaved);
        break;
    }
}

void LarkspurStore::releaseComposerAfterDelivery(const Capture &capture, bool sentFromComposer) {
    if (sentFromComposer) {
        clearComposer();
        return;
    }
    if (m_activeDraftID != capture.id) {
        return;
    }
    // The composer still stands for the idea just delivered elsewhere (a retry from the
    // inbox): offering its text again would send it twice.
    if (m_draftText == capture.text) {
        clearComposer();
        return;
    }
    // Changed since: the text is the user's next idea, never written into the delivered one.
    setActiveDraftID(std::nullopt);
    m_defaults.remove(activeDraftKey);
    // With no active ID left, the next autosave creates a new record for this text.
    if (!Text::isBlank(m_draftText)) {
        stageDraftForPersistence();
    }
}

std::expected<void, PersistenceError> LarkspurStore::recoverInterruptedQueues() {
    QList<Capture *> interrupted = m_modelContext->captures(rawValue(CaptureStatus::queueing));
    // A delivery awaited right now is not interrupted.
    interrupted.removeIf([this](const Capture *capture) { return capture->id == m_inFlightCaptureID; });
    if (interrupted.isEmpty()) {
        return {};
    }
    const QDateTime time = now();
    for (Capture *capture : interrupted) {
        // Unknown and not failed, because the message may have arrived before the stop; queue()
        // refuses to resend ideas in this state.
        capture->setStatus(CaptureStatus::unknown);
        capture->lastError = msgInterrupted;
        capture->updatedAt = time;
        m_modelContext->insert(DeliveryAttempt{
            .id = Uuid::create(),
            .captureID = capture->id,
            .method = methodInterrupted,
            .attemptedAt = time,
            .exitCode = std::nullopt,
            .errorSummary = msgInterrupted,
        });
    }
    // The recovered ideas are saved together or not at all, and after a refusal they remain
    // queueing for the next load to find.
    if (auto saved = save(); !saved) {
        m_modelContext->rollback();
        return saved;
    }
    return {};
}

// ---- Editing, routing, archiving ----

bool LarkspurStore::commit(const QString &errorMessage) {
    // Shared ending of the edits below: a refusal is undone and reported with the caller's
    // message, while a message of success is left to the caller.
    if (!save()) {
        m_modelContext->rollback();
        reloadCaptures();
        publish(WrenNotificationKind::error, errorMessage);
        return false;
    }
    reloadCaptures();
    return true;
}

bool LarkspurStore::updateText(const QUuid &captureID, const QString &text,
                               const std::optional<QString> &typedOver) {
    if (m_isQueueing) {
        return false;
    }
    if (Text::isBlank(text)) {
        publish(WrenNotificationKind::warning, msgEmptyText);
        return false;
    }
    Capture *capture = fetchCapture(captureID);
    if (!capture) {
        return false;
    }
    // Judged by the status before archiving, so archiving a delivered idea does not open its text
    // for editing.
    if (isProtected(effectiveStatus(*capture))) {
        publish(WrenNotificationKind::warning, msgProtectedText);
        return false;
    }
    const QString before = capture->text;
    capture->text = text;
    capture->updatedAt = now();
    // The failure belonged to the old text, so an edited idea goes back to saved and can be queued
    // afresh.
    if (capture->status() == CaptureStatus::failed) {
        capture->setStatus(CaptureStatus::saved);
        capture->lastError = std::nullopt;
    }
    if (!commit(msgEditNotSaved)) {
        return false;
    }
    // Noted only after the commit, so a refused edit leaves no trace here.
    if (typedOver) {
        m_typedOver.noteEdit(captureID, before, text, *typedOver);
    }
    return true;
}

QHash<QUuid, QString> LarkspurStore::editedOver() const {
    return m_typedOver.over([this](const QUuid &id) { return storedText(id); });
}

bool LarkspurStore::updateRoute(const QUuid &captureID, const std::optional<QString> &sourceThreadID,
                                const std::optional<QString> &targetThreadID) {
    if (m_isQueueing) {
        return false;
    }
    Capture *capture = fetchCapture(captureID);
    if (!capture) {
        return false;
    }
    const CaptureStatus status = capture->status();
    // Uses the plain status, so archived ideas are refused along with drafts and those already on
    // their way.
    if (status != CaptureStatus::saved && status != CaptureStatus::failed) {
        publish(WrenNotificationKind::warning, msgRouteStatus);
        return false;
    }
    const bool sourceChanged = sourceThreadID != capture->sourceThreadID;
    const bool targetChanged = targetThreadID != capture->targetThreadID;
    // Only a side that changes must be available. An idea whose old source has left the list can
    // still be given a new target.
    if ((sourceThreadID && sourceChanged && !isThreadAvailable(*sourceThreadID)) ||
        (targetThreadID && targetChanged && !isThreadAvailable(*targetThreadID))) {
        publish(WrenNotificationKind::warning, msgChooseAvailable);
        return false;
    }
    if (sourceChanged) {
        capture->sourceThreadID = sourceThreadID;
        capture->sourceTitle = contextTitle(sourceThreadID);
    }
    if (targetChanged) {
        capture->targetThreadID = targetThreadID;
        capture->targetTitle = contextTitle(targetThreadID);
        // The error concerned the old target, so a new one returns the idea to saved. A new source
        // alone leaves it failed.
        if (status == CaptureStatus::failed) {
            capture->setStatus(CaptureStatus::saved);
            capture->lastError = std::nullopt;
        }
    }
    capture->updatedAt = now();
    if (!commit(msgRouteNotSaved)) {
        return false;
    }
    publish(WrenNotificationKind::success, msgRouteUpdated);
    return true;
}

void LarkspurStore::archive(const QUuid &captureID) {
    if (m_isQueueing) {
        return;
    }
    Capture *capture = fetchCapture(captureID);
    // Archiving twice would record archived as the earlier status and lose the real one.
    if (!capture || capture->status() == CaptureStatus::archived) {
        return;
    }
    // Has to come before the status changes, for the same reason.
    capture->setStatusBeforeArchive(capture->status());
    capture->setStatus(CaptureStatus::archived);
    capture->updatedAt = now();
    if (commit(msgArchiveFailed)) {
        publish(WrenNotificationKind::success, msgArchived);
    }
}

void LarkspurStore::undoArchive(const QUuid &captureID) {
    if (m_isQueueing) {
        return;
    }
    Capture *capture = fetchCapture(captureID);
    if (!capture || capture->status() != CaptureStatus::archived) {
        return;
    }
    const auto before = capture->statusBeforeArchive();
    // Falls back to unknown when no usable earlier status is recorded, which keeps an idea that
    // may have been delivered from being edited or sent again.
    capture->setStatus(before && *before != CaptureStatus::archived ? *before : CaptureStatus::unknown);
    capture->setStatusBeforeArchive(std::nullopt);
    capture->updatedAt = now();
    if (commit(msgUnarchiveFailed)) {
        publish(WrenNotificationKind::success, msgUnarchived);
    }
}

// ---- Exchange with idea sync ----

QList<SharedIdea> LarkspurStore::sharedIdeas() const {
    // Drafts stay on this device. Of the other statuses only archived or not is passed on, so
    // delivery state is not shared.
    QList<SharedIdea> ideas;
    ideas.reserve(m_captures.size());
    for (const CaptureItem &item : m_captures) {
        if (item.status == CaptureStatus::draft) {
            continue;
        }
        ideas.append(SharedIdea{item.id, item.text, item.createdAt, item.updatedAt,
                                item.status == CaptureStatus::archived});
    }
    return ideas;
}

// Applies the same test as applySharedIdeas(), so a caller can find the refused ideas beforehand;
// a single one makes that whole batch fail.
QSet<QUuid> LarkspurStore::protectedSharedIdeaIDs(const QList<SharedIdea> &ideas) const {
    QSet<QUuid> refused;
    for (const SharedIdea &idea : ideas) {
        if (const Capture *capture = fetchCapture(idea.id); capture && refusesSharedIdea(*capture, idea)) {
            refused.insert(idea.id);
        }
    }
    return refused;
}

// Applies all ideas or none. A blank text, a protected idea or a refused save rolls back the ones
// already changed in this call.
std::expected<void, SharedIdeasApplyError> LarkspurStore::applySharedIdeas(const QList<SharedIdea> &ideas) {
    if (m_isQueueing) {
        return std::unexpected(IdeaSyncError::synchronizationInProgress);
    }
    // Resets the flag on every way out, including the early returns through fail().
    const QScopedValueRollback applying(m_isApplyingSharedIdeas, true);
    const auto fail = [this](SharedIdeasApplyError error) {
        m_modelContext->rollback();
        reloadCaptures();
        return std::unexpected(error);
    };
    for (const SharedIdea &idea : ideas) {
        if (Text::isBlank(idea.text)) {
            return fail(IdeaSyncError::invalidRevision);
        }
        Capture *capture = fetchCapture(idea.id);
        if (!capture) {
            // A new idea has no route, so queue() refuses it until updateRoute() sets a target.
            // One that arrives archived records saved as its earlier status, which is what
            // undoArchive() then restores.
            m_modelContext->insert(Capture(
                idea.id, idea.text, std::nullopt, std::nullopt, std::nullopt, std::nullopt, idea.createdAt,
                idea.updatedAt, idea.archived ? CaptureStatus::archived : CaptureStatus::saved,
                idea.archived ? std::optional(CaptureStatus::saved) : std::nullopt, std::nullopt));
            continue;
        }
        const CaptureStatus status = capture->status();
        if (refusesSharedIdea(*capture, idea)) {
            return fail(IdeaSyncError::protectedLocalNote);
        }
        capture->text = idea.text;
        // Takes the time from the shared idea and not now(), so applying it does not look like a
        // fresh local edit.
        capture->updatedAt = idea.updatedAt;
        // The status changes only if the two sides disagree about archiving. A queued idea
        // archived elsewhere remembers queued here, and gets it back when a later revision is no
        // longer archived.
        if (idea.archived && status != CaptureStatus::archived) {
            capture->setStatusBeforeArchive(status);
            capture->setStatus(CaptureStatus::archived);
        } else if (!idea.archived && status == CaptureStatus::archived) {
            capture->setStatus(capture->statusBeforeArchive().value_or(CaptureStatus::saved));
            capture->setStatusBeforeArchive(std::nullopt);
        }
    }
    if (auto saved = save(); !saved) {
        return fail(saved.error());
    }
    reloadCaptures();
    // Runs after the save, so the texts it looks up are the ones now stored.
    m_typedOver.forgetReplaced([this](const QUuid &id) { return storedText(id); });
    return {};
}
