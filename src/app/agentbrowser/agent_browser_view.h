#pragma once

#include "agentbrowser/agent_browser_state.h"

#include <QWidget>

class AgentListColumn;
class MessageColumn;
class SessionListColumn;

// The agents window's content: agents, their sessions and the selected session's
// transcript side by side. The state lives as long as the view, across closing and
// reopening the window; each showing runs the appear step again.
class AgentBrowserView : public QWidget {
    Q_OBJECT

public:
    explicit AgentBrowserView(AgentService service = AgentService::defaultService(),
                              AgentBrowserState::Discover discover = AgentBrowserState::standardDiscovery(),
                              QWidget *parent = nullptr);
    ~AgentBrowserView() override;

    AgentBrowserState &state() const { return *m_state; }
    AgentListColumn *agentColumn() const { return m_agents; }
    SessionListColumn *sessionColumn() const { return m_sessions; }
    MessageColumn *messageColumn() const { return m_messages; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    AgentBrowserState *m_state;
    AgentListColumn *m_agents;
    SessionListColumn *m_sessions;
    MessageColumn *m_messages;
};
