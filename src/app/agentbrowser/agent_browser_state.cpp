/*
 * Drives the agent browser: discovery fills the agent list, selecting an agent lists its sessions,
 * and selecting a session loads its transcript. The coroutines that touch the state hold a
 * QPointer to it and test that after an await, since the object may be deleted meanwhile. Serial
 * counters, copied before an await and compared after it, tell whether a newer selection or reload
 * has overtaken the answer. The visible rows are derived, so recomputeVisible must run before
 * sessionListChanged is emitted when sessions, search text, stars or cross-agent results change.
 * Send and broadcast share one draft and one record of unconfirmed text.
 */
#include "agentbrowser/agent_browser_state.h"

#include "agents/agent_discovery.h"
#include "agents/agent_session_archive.h"
#include "agents/agent_work.h"
#include "l10n/l10n.h"
#include "store/queue_delivery_outcome.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <memory>

namespace {

// Used both for matching and for deciding whether a search answer still fits, so " Login " and
// "login" count as the same query.
QString normalizedQuery(const QString &search) {
    return search.trimmed().toLower();
}

// With nullopt as the exception every chat agent is a target, as broadcast wants; the search
// passes the selected agent, whose sessions are listed already.
QList<AgentRecord> chatAgents(const QList<AgentRecord> &agents, const std::optional<QString> &except) {
    QList<AgentRecord> targets;
    for (const auto &agent : agents) {
        if (agent.hasCapability(AgentRecord::Capability::chat) && (!except || agent.id != *except)) {
            targets.append(agent);
        }
    }
    return targets;
}

// The flag stays out of the public result: broadcast reads it to block the draft, while the view
// gets only ok and the note.
struct BroadcastRow {
    AgentBrowserState::DispatchResult result;
    bool unconfirmed = false;
};

// One broadcast target: its latest session gets the text.
QCoro::Task<BroadcastRow> dispatchTo(AgentService service, AgentRecord agent, QString text) {
    // Service, agent and text are taken by value, so the coroutine frame keeps them alive across
    // the awaits after the caller's loop has moved on.
    BroadcastRow row;
    row.result.id = QUuid::createUuid();
    row.result.agent = agent.displayName;
    auto listing = service.sessions(agent.id, 1);
    const auto sessions = co_await std::move(listing);
    // Nothing has been sent at this point, so the row is a plain failure and the text may be
    // broadcast again.
    if (!sessions) {
        row.result.note = L10n::text(QStringLiteral("发送失败"));
        co_return row;
    }
    if (sessions->isEmpty()) {
        row.result.note = L10n::text(QStringLiteral("没有会话"));
        co_return row;
    }
    const AgentSession latest = sessions->first();
    auto sending = service.send(text, latest);
    const auto sent = co_await std::move(sending);
    if (sent) {
        row.result.ok = true;
        row.result.note = L10n::text(QStringLiteral("已送达"));
    } else if (AgentBrowserState::isUnconfirmedDelivery(latest, sent.error())) {
        row.unconfirmed = true;
        row.result.note = L10n::text(QStringLiteral("待确认"));
    } else {
        row.result.note = L10n::text(QStringLiteral("发送失败"));
    }
    co_return row;
}

// One agent's sessions for the search across agents; a failed listing gives none.
QCoro::Task<QList<AgentSession>> searchSessionsOf(AgentService service, QString agentID) {
    auto listing = service.sessions(agentID, AgentBrowserState::searchLimit);
    auto sessions = co_await std::move(listing);
    co_return sessions ? *sessions : QList<AgentSession>();
}

// Gathers the answers of concurrent tasks in the order they finish.
template <typename Row> struct Gathering {
    QList<Row> rows;
    qsizetype remaining = 0;
    QPromise<void> done;

    // Neither the list nor the counter is locked, so all adds must run on one thread. The last one
    // finishes the promise and wakes the waiting coroutine.
    void add(Row row) {
        rows.append(std::move(row));
        if (--remaining == 0) {
            done.finish();
        }
    }
};

// The shared pointer in each child's frame keeps the gathering alive until that child has added
// its row, even if the waiting side is gone.
template <typename Row>
QCoro::Task<void> gatherInto(std::shared_ptr<Gathering<Row>> gathering, QCoro::Task<Row> task) {
    Row row = co_await std::move(task);
    gathering->add(std::move(row));
}

// Call this before starting the children: one that finishes without suspending calls add at once
// and needs the count in place. With a count of 0 no add would ever come, so the promise is
// finished here or the caller would wait forever.
template <typename Row>
QFuture<void> startGathering(const std::shared_ptr<Gathering<Row>> &gathering, qsizetype count) {
    gathering->remaining = count;
    gathering->done.start();
    QFuture<void> future = gathering->done.future();
    if (count == 0) {
        gathering->done.finish();
    }
    return future;
}

} // namespace

AgentBrowserState::Discover AgentBrowserState::standardDiscovery() {
    return []() -> QCoro::Task<std::vector<AgentRecord>> {
        // The version probes wait on child processes; keep them off the interface thread.
        auto future = AgentWork::run([] { return AgentDiscovery::scan(1.5); });
        co_return co_await future;
    };
}

AgentBrowserState::AgentBrowserState(AgentService service, Discover discover, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_discover(std::move(discover)) {}

AgentBrowserState::~AgentBrowserState() = default;

// Compares trimmed text, so adding spaces does not lift the block. The record survives an edit:
// typing the same text back blocks it again.
bool AgentBrowserState::draftIsUnconfirmed() const {
    return m_unconfirmedText && *m_unconfirmedText == m_draft.trimmed();
}

bool AgentBrowserState::canSend() const {
    return !m_sending && !m_draft.trimmed().isEmpty() && !draftIsUnconfirmed();
}

// Tests m_broadcasting and not m_sending, so a running send does not hold back a broadcast.
bool AgentBrowserState::canBroadcast() const {
    return !m_broadcasting && !m_draft.trimmed().isEmpty() && !draftIsUnconfirmed();
}

void AgentBrowserState::appear() {
    // A scan that found nothing leaves the list empty, so the next appearance scans again; a
    // filled list is not scanned twice.
    if (!m_agents.isEmpty()) {
        if (!m_selectedAgent) {
            selectFirstSessionAgent();
        }
        return;
    }
    if (m_discovering || !m_discover) {
        return;
    }
    m_discovering = true;
    Q_EMIT agentsChanged();
    // The lambda captures nothing and takes its data as parameters: parameters are moved into the
    // coroutine frame, while captures would die with the lambda object at the end of this
    // statement, before the scan answers.
    auto task = [](QPointer<AgentBrowserState> self,
                   QCoro::Task<std::vector<AgentRecord>> scan) -> QCoro::Task<void> {
        const std::vector<AgentRecord> found = co_await std::move(scan);
        if (!self) {
            co_return;
        }
        self->m_discovering = false;
        self->m_agents = QList<AgentRecord>(found.begin(), found.end());
        Q_EMIT self->agentsChanged();
        // The user may have picked an agent during the scan; that choice stays.
        if (!self->m_selectedAgent) {
            self->selectFirstSessionAgent();
        }
    }(this, m_discover());
    // A QCoro task starts at once and runs on after its handle is dropped, so leaving this scope
    // does not cancel it.
    Q_UNUSED(task);
}

void AgentBrowserState::selectFirstSessionAgent() {
    for (const auto &agent : m_agents) {
        if (agent.hasCapability(AgentRecord::Capability::session)) {
            selectAgent(agent);
            return;
        }
    }
    selectAgent(std::nullopt);
}

void AgentBrowserState::selectAgent(std::optional<AgentRecord> agent) {
    m_selectedAgent = agent;
    // Must come before startReload: it advances m_selectionSerial, and the reload copies that
    // value to notice a pick made later. The other way round, the reload would mistake this reset
    // for a pick by the user.
    setSelectedSession(std::nullopt);
    m_messages.clear();
    Q_EMIT agentsChanged();
    Q_EMIT transcriptChanged();
    startReload();
}

// The serial is what cancels transcript loads. If session A was picked at serial 5 and B makes it
// 6, A's answer finds 5 != 6 and is dropped.
void AgentBrowserState::setSelectedSession(const std::optional<AgentSession> &session) {
    m_selectedSession = session;
    ++m_selectionSerial;
    // A transcript still loading for the previous selection no longer shows.
    m_loadingMessages = false;
    recomputeVisible();
    Q_EMIT sessionListChanged();
    Q_EMIT transcriptChanged();
}

void AgentBrowserState::selectSession(AgentSession session) {
    setSelectedSession(session);
    auto task = loadMessages(session);
    Q_UNUSED(task);
}

QCoro::Task<void> AgentBrowserState::loadMessages(AgentSession session) {
    QPointer<AgentBrowserState> self(this);
    // Copied after setSelectedSession has advanced it, so callers must select the session first
    // and load second.
    const quint64 selection = m_selectionSerial;
    m_loadingMessages = true;
    Q_EMIT transcriptChanged();
    auto task = m_service.messages(session, messageLimit);
    auto result = co_await std::move(task);
    // A dropped answer leaves m_loadingMessages alone, because the flag now belongs to the newer
    // selection.
    if (!self || selection != self->m_selectionSerial) {
        co_return;
    }
    m_loadingMessages = false;
    m_messages = result ? std::move(*result) : QList<AgentMessage>();
    Q_EMIT transcriptChanged();
}

void AgentBrowserState::startReload() {
    auto task = reloadSessions();
    Q_UNUSED(task);
}

QCoro::Task<void> AgentBrowserState::reloadSessions() {
    QPointer<AgentBrowserState> self(this);
    // Advanced even when no agent is selected, so clearing the agent also drops a listing still in
    // flight.
    const quint64 serial = ++m_sessionLoadSerial;
    const std::optional<AgentRecord> agent = m_selectedAgent;
    if (!agent) {
        m_sessions.clear();
        m_loadingSessions = false;
        recomputeVisible();
        Q_EMIT sessionListChanged();
        co_return;
    }
    if (!m_service.adapter(agent->id)) {
        m_sessions.clear();
        m_note = L10n::text(QStringLiteral("该 agent 暂未接入会话读取"));
        m_loadingSessions = false;
        recomputeVisible();
        Q_EMIT sessionListChanged();
        co_return;
    }
    m_loadingSessions = true;
    Q_EMIT sessionListChanged();
    // A second tag beside serial: serial says whether this list is still wanted, selection says
    // whether a session was picked while it loaded.
    const quint64 selection = m_selectionSerial;
    auto task = m_service.sessions(agent->id, sessionLimit);
    auto result = co_await std::move(task);
    // Another agent was selected, or a newer reload started: that one shows.
    if (!self || serial != self->m_sessionLoadSerial) {
        co_return;
    }
    m_loadingSessions = false;
    if (!result) {
        m_sessions.clear();
        m_note = agent->id == QLatin1String("zorn")
                     ? L10n::text(QStringLiteral("桥接未连接，iPhone 上的审批暂时收不到。"))
                     : L10n::text(QStringLiteral("读取失败"));
        recomputeVisible();
        Q_EMIT sessionListChanged();
        co_return;
    }
    m_sessions = std::move(*result);
    m_note = m_sessions.isEmpty() ? std::optional(L10n::text(QStringLiteral("没有会话"))) : std::nullopt;
    recomputeVisible();
    Q_EMIT sessionListChanged();
    // A session the user picked while the list loaded stays picked.
    if (m_sessions.isEmpty() || selection != m_selectionSerial) {
        co_return;
    }
    // Only a row the list shows is picked: the composer sends to the selected session, and the
    // user must be able to see which one that is.
    if (m_visibleSessions.isEmpty()) {
        // Cleared before the selection, whose transcriptChanged then shows both changes together.
        // This happens, for example, when 50 sessions load with the star filter on and none is
        // starred.
        m_messages.clear();
        setSelectedSession(std::nullopt);
        co_return;
    }
    // A copy, not a reference: setSelectedSession rebuilds m_visibleSessions, and a reference into
    // the old list would dangle.
    const AgentSession first = m_visibleSessions.first();
    setSelectedSession(first);
    auto load = loadMessages(first);
    // Awaited rather than started, so a caller of reloadSessions resumes only after the transcript
    // load has ended.
    co_await std::move(load);
}

void AgentBrowserState::setSearch(const QString &text) {
    if (m_search == text) {
        return;
    }
    m_search = text;
    recomputeVisible();
    Q_EMIT sessionListChanged();
}

void AgentBrowserState::clearSearch() {
    // Without this step, clearing "login" and typing "login" again during a search would let the
    // old answer refill the results just cleared.
    ++m_searchClearSerial;
    m_search.clear();
    m_crossAgentResults.clear();
    recomputeVisible();
    Q_EMIT sessionListChanged();
}

void AgentBrowserState::setStarredOnly(bool on) {
    if (m_starredOnly == on) {
        return;
    }
    m_starredOnly = on;
    recomputeVisible();
    Q_EMIT sessionListChanged();
}

void AgentBrowserState::startSearchAllAgents() {
    auto task = searchAllAgentsIfNeeded();
    Q_UNUSED(task);
}

QCoro::Task<void> AgentBrowserState::searchAllAgentsIfNeeded() {
    // One search at a time: a call during a running search is ignored, not queued.
    if (m_search.isEmpty() || m_searchingAll) {
        co_return;
    }
    QPointer<AgentBrowserState> self(this);
    m_searchingAll = true;
    Q_EMIT sessionListChanged();

    // What the answer is for: it shows only while all three still hold.
    const QString query = normalizedQuery(m_search);
    const std::optional<QString> agentID =
        m_selectedAgent ? std::optional(m_selectedAgent->id) : std::nullopt;
    const quint64 clearSerial = m_searchClearSerial;

    const QList<AgentRecord> targets = chatAgents(m_agents, agentID);
    auto gathering = std::make_shared<Gathering<QList<AgentSession>>>();
    QFuture<void> done = startGathering(gathering, targets.size());
    for (const auto &target : targets) {
        auto child = gatherInto(gathering, searchSessionsOf(m_service, target.id));
        Q_UNUSED(child);
    }
    co_await done;
    if (!self) {
        co_return;
    }
    // Reset even when the answer is dropped below, or no later search could start.
    m_searchingAll = false;
    const std::optional<QString> agentNow =
        m_selectedAgent ? std::optional(m_selectedAgent->id) : std::nullopt;
    if (clearSerial == m_searchClearSerial && query == normalizedQuery(m_search) && agentID == agentNow) {
        m_crossAgentResults.clear();
        // The lists come in the order the agents answered, so the grouping of rows can differ
        // between two equal searches.
        for (const auto &list : gathering->rows) {
            m_crossAgentResults.append(list);
        }
        recomputeVisible();
    }
    Q_EMIT sessionListChanged();
}

bool AgentBrowserState::isStarred(const AgentSession &session) const {
    return AgentSessionArchive::isStarred(session.agentID, session.id);
}

void AgentBrowserState::toggleStar(AgentSession session) {
    AgentSessionArchive::toggle(session.agentID, session.id);
    ++m_reloadToken;
    // With the star filter on, removing a star must also take the row off the list.
    recomputeVisible();
    Q_EMIT sessionListChanged();
}

bool AgentBrowserState::matches(const AgentSession &session, const QString &search) {
    const QString query = normalizedQuery(search);
    if (query.isEmpty()) {
        return true;
    }
    // A session without a project path is matched by its title alone.
    return session.title.toLower().contains(query) ||
           session.projectPath.value_or(QString()).toLower().contains(query);
}

void AgentBrowserState::recomputeVisible() {
    QList<AgentSession> rows;
    const bool searching = !m_search.isEmpty();
    for (const auto &session : m_sessions) {
        if ((!searching || matches(session)) && (!m_starredOnly || isStarred(session))) {
            rows.append(session);
        }
    }
    if (searching) {
        for (const auto &session : m_crossAgentResults) {
            // Results can outlive a change of agent. After a search from agent A that found rows
            // of B, selecting B lists those sessions in m_sessions too, and without this skip they
            // would show twice.
            if (m_selectedAgent && session.agentID == m_selectedAgent->id) {
                continue;
            }
            if (matches(session) && (!m_starredOnly || isStarred(session))) {
                rows.append(session);
            }
        }
    }
    m_visibleSessions = std::move(rows);
}

void AgentBrowserState::setDraft(const QString &text) {
    if (m_draft == text) {
        return;
    }
    m_draft = text;
    Q_EMIT composerChanged();
}

void AgentBrowserState::startSend() {
    if (!m_selectedSession) {
        return;
    }
    auto task = send(*m_selectedSession);
    Q_UNUSED(task);
}

QCoro::Task<void> AgentBrowserState::send(AgentSession session) {
    // The untrimmed draft is kept beside the trimmed text: " hi " is sent as "hi", but
    // draftAfterDelivery must find " hi " at the front of the composer to remove it.
    const QString sentDraft = m_draft;
    const QString text = sentDraft.trimmed();
    // Repeats the canSend rule because send can be called directly, and a second call may come
    // before the view has disabled its button.
    if (text.isEmpty() || m_sending || draftIsUnconfirmed()) {
        co_return;
    }
    QPointer<AgentBrowserState> self(this);
    m_sending = true;
    m_sendNote.reset();
    Q_EMIT composerChanged();

    auto task = m_service.send(text, session);
    const auto result = co_await std::move(task);
    if (!self) {
        co_return;
    }
    if (!result) {
        // The draft stays in both failure cases. Recording the text blocks it from being sent
        // again; after a plain failure it can be retried as it is.
        if (isUnconfirmedDelivery(session, result.error())) {
            m_sendNote = L10n::text(QStringLiteral("待确认"));
            m_unconfirmedText = text;
        } else {
            m_sendNote = L10n::text(QStringLiteral("发送失败"));
        }
        m_sending = false;
        Q_EMIT composerChanged();
        co_return;
    }
    m_draft = draftAfterDelivery(m_draft, sentDraft);
    m_sendNote = L10n::text(QStringLiteral("已送达"));
    Q_EMIT composerChanged();

    auto reload = reloadSessions();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    // Read again rather than using the session parameter, since the reload or the user may have
    // changed the selection.
    if (m_selectedSession) {
        const quint64 selection = m_selectionSerial;
        auto again = m_service.messages(*m_selectedSession, messageLimit);
        auto messages = co_await std::move(again);
        if (!self) {
            co_return;
        }
        // Unlike loadMessages, a failed read here keeps the transcript already shown.
        if (messages && selection == m_selectionSerial) {
            m_messages = std::move(*messages);
            Q_EMIT transcriptChanged();
        }
    }
    // Held through the reload as well as the delivery, so canSend stays false until the refresh
    // has ended.
    m_sending = false;
    Q_EMIT composerChanged();
}

void AgentBrowserState::startBroadcast() {
    auto task = broadcast();
    Q_UNUSED(task);
}

QCoro::Task<void> AgentBrowserState::broadcast() {
    const QString sentDraft = m_draft;
    const QString text = sentDraft.trimmed();
    if (text.isEmpty() || m_broadcasting || draftIsUnconfirmed()) {
        co_return;
    }
    QPointer<AgentBrowserState> self(this);
    m_broadcasting = true;
    m_sendNote.reset();
    m_dispatchResults.clear();
    Q_EMIT composerChanged();
    Q_EMIT dispatchResultsChanged();

    const QList<AgentRecord> targets = chatAgents(m_agents, std::nullopt);
    auto gathering = std::make_shared<Gathering<BroadcastRow>>();
    QFuture<void> done = startGathering(gathering, targets.size());
    for (const auto &target : targets) {
        auto child = gatherInto(gathering, dispatchTo(m_service, target, text));
        Q_UNUSED(child);
    }
    co_await done;
    if (!self) {
        co_return;
    }
    QList<DispatchResult> rows;
    bool allDelivered = true;
    for (const auto &row : gathering->rows) {
        rows.append(row.result);
        // One failed target out of three is enough to keep the whole draft.
        allDelivered = allDelivered && row.result.ok;
        // A single uncertain row blocks the text for all targets, since repeating the broadcast
        // could deliver it twice to that agent.
        if (row.unconfirmed) {
            m_unconfirmedText = text;
        }
    }
    // Rows arrive in finishing order; sorting by name gives a steady display, and equal names keep
    // their finishing order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DispatchResult &a, const DispatchResult &b) { return a.agent < b.agent; });
    m_dispatchResults = std::move(rows);
    m_broadcasting = false;
    // Nothing sent, nothing cleared: with no target the text stays.
    if (allDelivered && !m_dispatchResults.isEmpty()) {
        m_draft = draftAfterDelivery(m_draft, sentDraft);
    }
    Q_EMIT dispatchResultsChanged();
    Q_EMIT composerChanged();
}

// With "hello" sent, "hello world" becomes " world" and "hey" stays "hey". A draft unchanged
// during the send becomes empty.
QString AgentBrowserState::draftAfterDelivery(const QString &current, const QString &sent) {
    if (current.startsWith(sent)) {
        return current.mid(sent.size());
    }
    return current;
}

bool AgentBrowserState::isUnconfirmedDelivery(const AgentSession &session, const AgentAdapterError &error) {
    if (session.agentID != QLatin1String("codex") || error.kind() != AgentAdapterError::Kind::malformed) {
        return false;
    }
    // For this kind of error the text carries the raw value of a queue diagnostic. Just the two
    // unconfirmed values count; another diagnostic is a plain failure that may be retried.
    const auto diagnostic = queueDeliveryDiagnosticFromRawValue(error.text());
    return diagnostic == QueueDeliveryDiagnostic::timeoutUnconfirmed ||
           diagnostic == QueueDeliveryDiagnostic::exitUnconfirmed;
}
