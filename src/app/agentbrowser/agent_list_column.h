#pragma once

#include <QWidget>

class BusyBar;

class AgentBrowserState;
class QListWidget;

// The browser's left column: the agents found on this machine, the selected one highlighted.
class AgentListColumn : public QWidget {
    Q_OBJECT

public:
    explicit AgentListColumn(AgentBrowserState &state, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

private:
    void rebuild();

    AgentBrowserState &m_state;
    QListWidget *m_list;
    BusyBar *m_progress;
};
