/*
 * Turns the store's ideas and the user's filters into the visible list and keeps the selection in
 * step with it. Store signals and filter changes end in recomputeVisible, which announces a new
 * list first and then drops a selection that the list no longer has. While shared ideas are
 * applied, the last seen list is compared with the new one, so the selection can follow its text
 * into another idea or stay listed although the filters leave it out. Separately, a timer repeats
 * the usage read while the window is on screen.
 */
#include "inbox/inbox_state.h"

#include "inbox/capture_texts.h"
#include "inbox/inbox_presentation.h"
#include "l10n/l10n.h"
#include "platform/text.h"
#include "platform/user_defaults.h"
#include "store/larkspur_store.h"

#include <QHash>
#include <QSet>

using namespace std::chrono_literals;

InboxState::InboxState(LarkspurStore &store, InboxPresentation &presentation, InboxServices services,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_presentation(presentation)
    , m_services(std::move(services)) {
    // A fresh window starts with every status; the store's own filter only ever mirrors
    // the archived chip.
    m_store.setStatusFilter(std::nullopt);

    m_usageTimer.setTimerType(Qt::PreciseTimer);
    // Single shot, because scheduleNextUsageRead starts it anew when a read has ended: the
    // interval runs from the end of one read to the start of the next, and slow reads do not pile
    // up.
    m_usageTimer.setSingleShot(true);
    m_usageTimer.setInterval(60s);
    connect(&m_usageTimer, &QTimer::timeout, this, [this] {
        if (m_onScreen) {
            auto task = refreshUsage();
            Q_UNUSED(task);
        }
    });

    // A change of the captures keeps an idea held in the list; a new search text goes through the
    // default argument and ends the hold.
    connect(&m_store, &LarkspurStore::capturesChanged, this, &InboxState::capturesChanged);
    connect(&m_store, &LarkspurStore::searchTextChanged, this, [this] { recomputeVisible(); });
    connect(&m_presentation, &InboxPresentation::focusGenerationChanged, this, [this] {
        setSelectedCaptureID(std::nullopt);
        Q_EMIT composerFocusRequested();
    });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == InboxLayouts::preferenceKey) {
            applyLayoutPreference();
        }
    });
    applyLayoutPreference();
    // Gives followMovedText an earlier list to compare with at the first change.
    m_knownCaptures = m_store.captures();
    recomputeVisible();
}

InboxState::~InboxState() = default;

void InboxState::setStatusFilter(std::optional<CaptureStatus> status) {
    if (m_statusFilter == status) {
        return;
    }
    m_statusFilter = status;
    // Archived ideas stay reachable: the archived chip asks the store for them.
    const bool archived = status == CaptureStatus::archived;
    // For a status other than archived the store gets no filter, and filterVisible narrows its
    // list.
    m_store.setStatusFilter(archived ? std::optional(CaptureStatus::archived) : std::nullopt);
    Q_EMIT filtersChanged();
    recomputeVisible();
}

void InboxState::setSourceFilter(const RouteFilter &filter) {
    if (m_sourceFilter == filter) {
        return;
    }
    m_sourceFilter = filter;
    Q_EMIT filtersChanged();
    recomputeVisible();
}

void InboxState::setTargetFilter(const RouteFilter &filter) {
    if (m_targetFilter == filter) {
        return;
    }
    m_targetFilter = filter;
    Q_EMIT filtersChanged();
    recomputeVisible();
}

void InboxState::setSelectedCaptureID(std::optional<QUuid> id) {
    if (m_selectedCaptureID == id) {
        return;
    }
    m_selectedCaptureID = id;
    // Selecting another idea, or none, ends the hold. followMovedText moves the hold to the new
    // idea before it calls this, so its own selection change does not count as a release.
    const bool released = m_heldCaptureID && m_heldCaptureID != id;
    if (released) {
        m_heldCaptureID.reset();
    }
    // Selecting an idea leaves composing mode. Clearing the selection does not enter it.
    if (id) {
        m_presentation.setComposing(false);
    }
    Q_EMIT selectedCaptureIDChanged();
    if (released) {
        // The idea held in the list leaves it now that the user moved on.
        recomputeVisible();
    }
}

// Searches the store's whole list, not the visible one, so an idea that the filters leave out is
// still found; an id that the store no longer has gives none.
std::optional<CaptureItem> InboxState::selectedCapture() const {
    if (!m_selectedCaptureID) {
        return std::nullopt;
    }
    for (const auto &capture : m_store.captures()) {
        if (capture.id == *m_selectedCaptureID) {
            return capture;
        }
    }
    return std::nullopt;
}

void InboxState::setLayout(InboxLayout layout) {
    UserDefaults::standard().setValue(InboxLayouts::preferenceKey, InboxLayouts::rawValue(layout));
    applyLayoutPreference();
}

// Compares the raw strings, so setLayout and the UserDefaults signal may both lead here for one
// write: the second call finds the value already taken and emits nothing.
void InboxState::applyLayoutPreference() {
    const QString raw =
        UserDefaults::standard().string(InboxLayouts::preferenceKey).value_or(QStringLiteral("three"));
    if (raw == m_layoutRaw) {
        return;
    }
    m_layoutRaw = raw;
    Q_EMIT layoutChanged();
}

// A capture has to pass all three filters, and the order of `filtered` is kept. With nothing to
// filter the list is returned as it came.
QList<CaptureItem> InboxState::filterVisible(const QList<CaptureItem> &filtered,
                                             std::optional<CaptureStatus> statusFilter,
                                             const RouteFilter &sourceFilter,
                                             const RouteFilter &targetFilter) {
    const bool everything =
        !statusFilter && sourceFilter == RouteFilter::all() && targetFilter == RouteFilter::all();
    if (everything) {
        return filtered;
    }
    QList<CaptureItem> result;
    result.reserve(filtered.size());
    for (const auto &capture : filtered) {
        if (statusFilter && *statusFilter != capture.status) {
            continue;
        }
        if (!sourceFilter.matches(capture.sourceThreadID, capture.sourceTitle)) {
            continue;
        }
        if (!targetFilter.matches(capture.targetThreadID, capture.targetTitle)) {
            continue;
        }
        result.append(capture);
    }
    return result;
}

// The move is looked for before m_knownCaptures is overwritten, as the old texts are the only
// trace of where a text came from.
void InboxState::capturesChanged() {
    if (m_store.isApplyingSharedIdeas()) {
        followMovedText();
    }
    m_knownCaptures = m_store.captures();
    recomputeVisible(true);
}

// Compares the lists before and after a pass. If selected idea A read "x" and now reads "y", while
// B is new or has just changed to "x", the selection goes to B. A third idea that already read "x"
// before the pass is not taken for the target.
void InboxState::followMovedText() {
    const auto find = [](const QList<CaptureItem> &captures, const QUuid &id) -> std::optional<CaptureItem> {
        const auto found = std::find_if(captures.cbegin(), captures.cend(),
                                        [&](const CaptureItem &capture) { return capture.id == id; });
        return found == captures.cend() ? std::nullopt : std::optional(*found);
    };
    if (!m_selectedCaptureID) {
        return;
    }
    const QList<CaptureItem> captures = m_store.captures();
    const std::optional<CaptureItem> before = find(m_knownCaptures, *m_selectedCaptureID);
    const std::optional<CaptureItem> now = find(captures, *m_selectedCaptureID);
    if (!before || !now || before->text == now->text) {
        return;
    }
    // The idea that took the text in this same change: a copy, or an idea it went on in.
    const auto moved = std::find_if(captures.cbegin(), captures.cend(), [&](const CaptureItem &capture) {
        if (capture.id == now->id || capture.text != before->text || capture.status == CaptureStatus::draft) {
            return false;
        }
        const std::optional<CaptureItem> earlier = find(m_knownCaptures, capture.id);
        return !earlier || earlier->text != before->text;
    });
    if (moved == captures.cend()) {
        return;
    }
    // What this does to the store below is not another move.
    m_knownCaptures = captures;
    const CaptureItem to = *moved;
    Q_EMIT selectionFollowing(now->id, to);
    // Held before it is selected. Otherwise a hold left on the old idea would be released by the
    // selection change, and the recompute that follows in capturesChanged could drop the new idea
    // where the filters leave it out.
    m_heldCaptureID = to.id;
    setSelectedCaptureID(to.id);
    // The route chosen for the text here goes with it: a copy made by sync has none.
    if (!to.sourceThreadID && !to.targetThreadID && (now->sourceThreadID || now->targetThreadID)) {
        m_store.updateRoute(to.id, now->sourceThreadID, now->targetThreadID);
    }
    // The other text stays where it is; say why the selection moved.
    m_store.setNotification(WrenNotification::make(WrenNotificationKind::warning,
                                                   QStringLiteral("想法存在编辑冲突，原文已保留")));
}

// A hold begins only while shared ideas are applied and the user is editing the selected idea.
// Once begun, it outlasts further store changes, which pass `keepHeld`, and ends with a recompute
// that does not.
void InboxState::recomputeVisible(bool keepHeld) {
    if (!keepHeld) {
        m_heldCaptureID.reset();
    }
    QList<CaptureItem> visible =
        filterVisible(m_store.filteredCaptures(), m_statusFilter, m_sourceFilter, m_targetFilter);
    const auto selectedIn = [this](const QList<CaptureItem> &captures) {
        return std::any_of(captures.cbegin(), captures.cend(),
                           [&](const CaptureItem &c) { return c.id == *m_selectedCaptureID; });
    };
    const bool editedByUser = m_editingSelection && m_editingSelection();
    if (m_selectedCaptureID && !selectedIn(visible) && keepHeld &&
        (m_heldCaptureID == m_selectedCaptureID || (m_store.isApplyingSharedIdeas() && editedByUser))) {
        // Listed where the store's order puts it.
        QSet<QUuid> listed;
        for (const CaptureItem &capture : std::as_const(visible)) {
            listed.insert(capture.id);
        }
        listed.insert(*m_selectedCaptureID);
        QList<CaptureItem> held;
        // Walking the store's list puts the held idea back in its place: with A and C visible, B
        // selected and the store order A, B, C, the result is A, B, C.
        for (const CaptureItem &capture : m_store.captures()) {
            if (listed.contains(capture.id) && capture.status != CaptureStatus::draft) {
                held.append(capture);
            }
        }
        // An idea that has left the store or become a draft cannot be held.
        if (selectedIn(held)) {
            m_heldCaptureID = m_selectedCaptureID;
            visible = std::move(held);
        }
    }
    // An equal list ends here, without a signal and without touching the selection.
    if (visible == m_visibleCaptures) {
        return;
    }
    m_visibleCaptures = std::move(visible);
    Q_EMIT visibleCapturesChanged();
    if (m_selectedCaptureID && !selectedIn(m_visibleCaptures)) {
        setSelectedCaptureID(std::nullopt);
    }
}

// Options come in the order in which the captures first name them, with "unassigned" last. A
// capture with a thread id is keyed by that id, one with only a title by the trimmed title. Two
// captures of thread "t1" titled "A" and "B" therefore give one option, named from "A"; if the
// first had no title, the context's title would serve, and failing that the id itself.
QList<RouteFilterOption> InboxState::buildRouteFilterOptions(const QList<CaptureItem> &captures,
                                                             const QList<WorkContextItem> &contexts,
                                                             bool isSource) {
    QHash<QString, QString> titles;
    for (const auto &context : contexts) {
        titles.insert(context.id, context.title);
    }
    QList<RouteFilterOption> options;
    QSet<RouteFilter> seen;
    bool sawUnassigned = false;
    for (const auto &capture : captures) {
        if (capture.status == CaptureStatus::draft) {
            continue;
        }
        const auto &id = isSource ? capture.sourceThreadID : capture.targetThreadID;
        const auto &title = isSource ? capture.sourceTitle : capture.targetTitle;
        const QString trimmedTitle = title ? Text::trimmed(*title) : QString();
        if (id && !id->isEmpty()) {
            const RouteFilter filter = RouteFilter::thread(*id);
            if (seen.contains(filter)) {
                continue;
            }
            QString fallback = trimmedTitle;
            if (fallback.isEmpty()) {
                fallback = titles.value(*id);
            }
            if (fallback.isEmpty()) {
                fallback = *id;
            }
            seen.insert(filter);
            options.append({filter, CaptureTexts::routeOptionTitle(*id, fallback, contexts)});
        } else if (!trimmedTitle.isEmpty()) {
            const RouteFilter filter = RouteFilter::title(trimmedTitle);
            if (seen.contains(filter)) {
                continue;
            }
            seen.insert(filter);
            options.append({filter, trimmedTitle});
        } else {
            sawUnassigned = true;
        }
    }
    if (sawUnassigned) {
        options.append({RouteFilter::unassigned(), L10n::text(QStringLiteral("未关联"))});
    }
    return options;
}

QList<RouteFilterOption> InboxState::routeFilterOptions(bool isSource) const {
    return buildRouteFilterOptions(m_store.captures(), m_store.contexts(), isSource);
}

bool InboxState::showsEmptyState() const {
    // The width keeps its default, as only the empty state is asked for here.
    InboxBodyInputs inputs;
    inputs.visibleCapturesEmpty = m_visibleCaptures.isEmpty();
    inputs.isComposing = m_presentation.isComposing();
    inputs.searchTextEmpty = m_store.searchText().isEmpty();
    inputs.statusFilterNone = !m_statusFilter;
    inputs.routeFiltersAll = m_sourceFilter == RouteFilter::all() && m_targetFilter == RouteFilter::all();
    return chooseInboxBody(inputs) == InboxBodyKind::emptyState;
}

// A running delivery hides the loading text, and both hide the count of visible ideas.
QString InboxState::agentStatusText() const {
    if (m_store.isQueueing()) {
        return L10n::text(QStringLiteral("投递中"));
    }
    if (m_store.isLoadingContexts()) {
        return L10n::text(QStringLiteral("读取 Codex 任务…"));
    }
    return L10n::text(QStringLiteral("本机")) + QStringLiteral(" · ") +
           L10n::count(m_visibleCaptures.size(), QStringLiteral("条想法"));
}

InboxState::ActivityColor InboxState::agentStatusColor() const {
    if (m_store.isQueueing()) {
        return ActivityColor::accent;
    }
    return m_store.notification() ? ActivityColor::warning : ActivityColor::mint;
}

QCoro::Task<void> InboxState::refreshUsage() {
    if (m_usageLoading) {
        co_return;
    }
    m_usageLoading = true;
    Q_EMIT usageChanged();
    // The window may close during the read, so nothing of this object is touched after the await
    // until the pointer has been checked.
    QPointer<InboxState> self(this);
    std::optional<CodexUsageSnapshot> snapshot;
    if (m_services.readUsage) {
        snapshot = co_await m_services.readUsage();
    }
    if (!self) {
        co_return;
    }
    // A failed read keeps the last snapshot.
    if (snapshot) {
        m_usage = std::move(snapshot);
    }
    m_usageLoading = false;
    Q_EMIT usageChanged();
    scheduleNextUsageRead();
}

void InboxState::scheduleNextUsageRead() {
    if (m_onScreen) {
        // Starting a running timer restarts it, so a refresh by hand puts off the next automatic
        // one by a whole interval.
        m_usageTimer.start();
    }
}

void InboxState::setOnScreen(bool onScreen) {
    if (m_onScreen == onScreen) {
        return;
    }
    // Going off screen does not stop a read under way; its end just starts no timer. If the window
    // is back by then, refreshUsage has returned at once and that same read restarts the loop.
    m_onScreen = onScreen;
    m_usageTimer.stop();
    if (onScreen) {
        // Another settings instance may have written the layout while the window was away.
        UserDefaults::standard().reload();
        applyLayoutPreference();
        // Once the window is drawn, so that the first keystroke does not fold every text.
        QTimer::singleShot(0, &m_store, &LarkspurStore::prepareSearch);
        auto task = refreshUsage();
        Q_UNUSED(task);
    }
}

void InboxState::setUsageRefreshInterval(std::chrono::milliseconds interval) {
    m_usageTimer.setInterval(interval);
}

void InboxState::compose() {
    m_presentation.compose();
}

void InboxState::saveDraft() {
    const std::optional<QUuid> id = m_store.saveCurrent();
    if (!id) {
        return;
    }
    setSelectedCaptureID(id);
    // Needed when the id was selected already, as setSelectedCaptureID then returns early.
    m_presentation.setComposing(false);
}

void InboxState::archiveCapture(const QUuid &id) {
    m_store.archive(id);
    if (m_lastArchivedCaptureID != id) {
        m_lastArchivedCaptureID = id;
        Q_EMIT lastArchivedCaptureIDChanged();
    }
    if (m_selectedCaptureID == id) {
        setSelectedCaptureID(std::nullopt);
    }
}

void InboxState::restoreCapture(const QUuid &id) {
    m_store.undoArchive(id);
    // Restoring an idea withdraws the undo offer, whichever idea was archived last.
    if (m_lastArchivedCaptureID) {
        m_lastArchivedCaptureID.reset();
        Q_EMIT lastArchivedCaptureIDChanged();
    }
}

void InboxState::undoLastArchive() {
    if (!m_lastArchivedCaptureID) {
        return;
    }
    const QUuid id = *m_lastArchivedCaptureID;
    m_store.undoArchive(id);
    m_lastArchivedCaptureID.reset();
    Q_EMIT lastArchivedCaptureIDChanged();
}

void InboxState::queueCapture(const QUuid &id) {
    auto task = m_store.queue(id);
    Q_UNUSED(task);
}

void InboxState::copyAndOpenCodex(const QUuid &id) {
    for (const auto &capture : m_store.captures()) {
        if (capture.id == id) {
            copyAndOpenCodexText(capture.text);
            return;
        }
    }
}

void InboxState::copyAndOpenCodexText(const QString &text) {
    if (!m_services.copyAndOpenCodex) {
        return;
    }
    // The lambda captures nothing, because it is gone when this statement ends. Its parameters
    // move into the coroutine's frame and last until the copy is done, when both objects are
    // checked again.
    [](QPointer<InboxState> self, QPointer<LarkspurStore> store,
       QCoro::Task<WrenNotification> copying) -> QCoro::Task<void> {
        const WrenNotification notification = co_await std::move(copying);
        if (self && store) {
            store->setNotification(notification);
        }
    }(this, &m_store, m_services.copyAndOpenCodex(text));
}

void InboxState::openCodexApp() {
    if (m_services.openCodexApp) {
        m_services.openCodexApp();
    }
}

void InboxState::backToList() {
    m_presentation.setComposing(false);
    setSelectedCaptureID(std::nullopt);
}

bool InboxState::changeText(const QUuid &id, const QString &text, const QString &typedOver) {
    const bool stored = m_store.updateText(id, text, typedOver);
    if (!stored && m_store.isQueueing()) {
        // The store refuses edits silently while a delivery runs; say why the text went back.
        // Like every store notification, the message is kept in Chinese and translated when shown.
        m_store.setNotification(WrenNotification::make(WrenNotificationKind::warning,
                                                       QStringLiteral("正在投递，修改未保存，原文已恢复。")));
    }
    return stored;
}

bool InboxState::changeRoute(const QUuid &id, const std::optional<QString> &sourceThreadID,
                             const std::optional<QString> &targetThreadID) {
    return m_store.updateRoute(id, sourceThreadID, targetThreadID);
}
