#pragma once

#include "agents/agent_adapter_error.h"
#include "agents/agent_message.h"
#include "agents/agent_record.h"
#include "agents/agent_service.h"
#include "agents/agent_session.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// The agent browser's state and rules, free of widgets: the agent, session and
// transcript columns, the session filter, the search across agents, stars, send and
// broadcast. Every load is tagged with the selection or query it was started for, so
// an answer that arrives after the user moved on is dropped instead of shown.
class AgentBrowserState : public QObject {
    Q_OBJECT

public:
    // One agent's outcome of the last broadcast.
    struct DispatchResult {
        QUuid id;
        // The agent's display name.
        QString agent;
        // The message was handed to the agent's session.
        bool ok = false;
        // Made in the interface language of the moment it was made.
        QString note;

        bool operator==(const DispatchResult &) const = default;
    };

    // Finds the installed agents; the standard one scans on a worker thread.
    using Discover = std::function<QCoro::Task<std::vector<AgentRecord>>()>;
    static Discover standardDiscovery();

    static constexpr int sessionLimit = 50;
    static constexpr int messageLimit = 80;
    static constexpr int searchLimit = 20;

    explicit AgentBrowserState(AgentService service, Discover discover = standardDiscovery(),
                               QObject *parent = nullptr);
    ~AgentBrowserState() override;

    // Agents.
    const QList<AgentRecord> &agents() const { return m_agents; }
    const std::optional<AgentRecord> &selectedAgent() const { return m_selectedAgent; }
    bool discovering() const { return m_discovering; }

    // Sessions.
    const QList<AgentSession> &sessions() const { return m_sessions; }
    const std::optional<AgentSession> &selectedSession() const { return m_selectedSession; }
    const std::optional<QString> &note() const { return m_note; }
    bool loadingSessions() const { return m_loadingSessions; }
    const QString &search() const { return m_search; }
    bool starredOnly() const { return m_starredOnly; }
    const QList<AgentSession> &crossAgentResults() const { return m_crossAgentResults; }
    bool searchingAll() const { return m_searchingAll; }
    int reloadToken() const { return m_reloadToken; }
    const AgentService &service() const { return m_service; }

    // Transcript.
    const QList<AgentMessage> &messages() const { return m_messages; }
    bool loadingMessages() const { return m_loadingMessages; }

    // Composer.
    const QString &draft() const { return m_draft; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &sendNote() const { return m_sendNote; }
    bool broadcasting() const { return m_broadcasting; }
    const QList<DispatchResult> &dispatchResults() const { return m_dispatchResults; }
    // The draft holds the text of a delivery whose outcome is unknown: sending it again
    // could deliver it twice, so neither button takes it until it is edited.
    bool draftIsUnconfirmed() const;
    bool canSend() const;
    bool canBroadcast() const;

    // Runs each time the view comes into view: finds the agents once, selects the first
    // agent with sessions unless one is selected.
    void appear();
    void selectAgent(std::optional<AgentRecord> agent);
    // By value: callers often pass a row of the lists this call rebuilds.
    void selectSession(AgentSession session);
    // Lists the selected agent's sessions again and selects the first row the list shows, or
    // none when the filter hides them all.
    QCoro::Task<void> reloadSessions();
    void startReload();

    void setSearch(const QString &text);
    // The clear button: the text and the results of other agents.
    void clearSearch();
    void setStarredOnly(bool on);
    QCoro::Task<void> searchAllAgentsIfNeeded();
    void startSearchAllAgents();

    bool isStarred(const AgentSession &session) const;
    void toggleStar(AgentSession session);

    // The rows of the session list, recomputed whenever what they depend on changes.
    const QList<AgentSession> &visibleSessions() const { return m_visibleSessions; }
    bool matches(const AgentSession &session) const { return matches(session, m_search); }
    static bool matches(const AgentSession &session, const QString &search);

    void setDraft(const QString &text);
    QCoro::Task<void> send(AgentSession session);
    void startSend();
    // Ends when every row of the broadcast is applied.
    QCoro::Task<void> broadcast();
    void startBroadcast();

    // The composer's text once `sent` has been delivered: the sent text comes off the
    // front, anything typed during the send stays; a draft edited elsewhere stays whole.
    static QString draftAfterDelivery(const QString &current, const QString &sent);
    // A Codex queue whose outcome is unknown: it may or may not have been delivered.
    static bool isUnconfirmedDelivery(const AgentSession &session, const AgentAdapterError &error);

Q_SIGNALS:
    void agentsChanged();
    // Sessions, selection, filter, search results, stars, note or progress.
    void sessionListChanged();
    // The selected session or its messages.
    void transcriptChanged();
    void composerChanged();
    void dispatchResultsChanged();

private:
    void selectFirstSessionAgent();
    void setSelectedSession(const std::optional<AgentSession> &session);
    QCoro::Task<void> loadMessages(AgentSession session);
    void recomputeVisible();

    AgentService m_service;
    Discover m_discover;

    QList<AgentRecord> m_agents;
    std::optional<AgentRecord> m_selectedAgent;
    bool m_discovering = false;

    QList<AgentSession> m_sessions;
    std::optional<AgentSession> m_selectedSession;
    std::optional<QString> m_note;
    QString m_search;
    bool m_starredOnly = false;
    QList<AgentSession> m_crossAgentResults;
    bool m_searchingAll = false;
    int m_reloadToken = 0;
    QList<AgentSession> m_visibleSessions;
    bool m_loadingSessions = false;

    QList<AgentMessage> m_messages;
    bool m_loadingMessages = false;

    QString m_draft;
    bool m_sending = false;
    std::optional<QString> m_sendNote;
    bool m_broadcasting = false;
    QList<DispatchResult> m_dispatchResults;
    std::optional<QString> m_unconfirmedText;

    // Tags of the loads in flight: a load applies its answer only while its tag is current.
    quint64 m_sessionLoadSerial = 0;
    quint64 m_selectionSerial = 0;
    quint64 m_searchClearSerial = 0;
};
