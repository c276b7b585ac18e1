#pragma once

#include "agentbrowser/browser_row_list.h"

#include <QWidget>

class BusyBar;

class AgentBrowserState;

// The browser's left column: the agents found on this machine, the selected one highlighted.
class AgentListColumn : public QWidget {
    Q_OBJECT

public:
    explicit AgentListColumn(AgentBrowserState &state, QWidget *parent = nullptr);

    BrowserRowList *list() const { return m_list; }

private:
    void rebuild();

    AgentBrowserState &m_state;
    BrowserRowList *m_list;
    BusyBar *m_progress;
};
