/*
 * Shows the state's agents as rows and hands the user's choice back to the state. Row numbers and
 * positions in agents() stand for each other, so rebuild() has to add one row per agent in the
 * same order. A choice only calls selectAgent(); the highlight moves when agentsChanged brings on
 * a rebuild.
 */
#include "agentbrowser/agent_list_column.h"

#include "agentbrowser/agent_browser_state.h"
#include "agentbrowser/browser_row_delegate.h"
#include "agentbrowser/browser_row_list.h"
#include "agentbrowser/browser_widgets.h"
#include "agentbrowser/busy_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

AgentListColumn::AgentListColumn(AgentBrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_list(new BrowserRowList(this))
    , m_progress(new BusyBar(this)) {
    setObjectName(QStringLiteral("agentColumn"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 6);
    header->setSpacing(6);
    // The same word in both languages.
    header->addWidget(BrowserWidgets::captionLabel(QStringLiteral("Agent"), this));
    header->addStretch();
    column->addLayout(header);
    column->addWidget(m_progress);

    m_list->setObjectName(QStringLiteral("agentList"));
    m_list->setItemDelegate(new BrowserRowDelegate(BrowserRowDelegate::Kind::agent, m_list));
    m_list->setContentsMargins(0, 0, 0, 8);
    column->addWidget(m_list, 1);

    connect(m_list, &BrowserRowList::rowChosen, this, [this](int row) {
        // The row comes from the list and the agent from the state, so the bound is checked
        // against the state's present count before at(), which needs a valid index.
        if (row >= 0 && row < m_state.agents().size()) {
            m_state.selectAgent(m_state.agents().at(row));
        }
    });
    connect(&m_state, &AgentBrowserState::agentsChanged, this, &AgentListColumn::rebuild);
    rebuild();
}

void AgentListColumn::rebuild() {
    m_progress->setBusy(m_state.discovering());
    m_list->clear();
    const auto &selected = m_state.selectedAgent();
    int selectedRow = -1;
    for (const auto &agent : m_state.agents()) {
        auto *item = new QListWidgetItem(agent.displayName, m_list);
        item->setData(BrowserRowDelegate::ReadableRole,
                      agent.hasCapability(AgentRecord::Capability::session));
        const bool isSelected = selected && selected->id == agent.id;
        item->setData(BrowserRowDelegate::SelectedRole, isSelected);
        if (isSelected) {
            selectedRow = m_list->row(item);
        }
    }
    // With the third agent selected this passes 2; with none it passes -1, which clears the
    // current row. Neither emits rowChosen, so a rebuild can't set off another selection.
    m_list->keepCurrentRow(selectedRow);
}
