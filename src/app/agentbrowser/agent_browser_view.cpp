/*
 * Lays out three columns side by side over one shared AgentBrowserState and tells that state each
 * time the view is shown. The columns take the state by reference in their constructors, and the
 * agent and message columns reach each other only through its values and signals. The agent and
 * session columns have fixed widths, so a wider window gives its extra space to the transcript.
 */
#include "agentbrowser/agent_browser_view.h"

#include "agentbrowser/agent_browser_layout.h"
#include "agentbrowser/agent_list_column.h"
#include "agentbrowser/browser_widgets.h"
#include "agentbrowser/message_column.h"
#include "agentbrowser/session_list_column.h"
#include "design/brisklet_fonts.h"
#include "design/focus_ring.h"

#include <QFrame>
#include <QHBoxLayout>

// Members initialise in declaration order, so m_state must stay declared before the columns that
// take *m_state.
AgentBrowserView::AgentBrowserView(AgentService service, AgentBrowserState::Discover discover,
                                   QWidget *parent)
    : QWidget(parent)
    , m_state(new AgentBrowserState(std::move(service), std::move(discover), this))
    , m_agents(new AgentListColumn(*m_state, this))
    , m_sessions(new SessionListColumn(*m_state, this))
    , m_messages(new MessageColumn(*m_state, this)) {
    setObjectName(QStringLiteral("agentBrowserView"));
    setAutoFillBackground(true);
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_agents->setFixedWidth(briskletScaled(AgentBrowserLayout::agentColumnWidth));
    columns->addWidget(m_agents);
    columns->addWidget(BrowserWidgets::divider(true, this));
    m_sessions->setFixedWidth(briskletScaled(AgentBrowserLayout::sessionColumnWidth));
    columns->addWidget(m_sessions);
    columns->addWidget(BrowserWidgets::divider(true, this));
    m_messages->setMinimumWidth(briskletScaled(AgentBrowserLayout::minimumTranscriptWidth));
    columns->addWidget(m_messages, 1);
    FocusRing::attach(this);
}

AgentBrowserView::~AgentBrowserView() = default;

void AgentBrowserView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_state->appear();
}
