#pragma once

#include "agentbrowser/browser_row_list.h"
#include "agents/agent_session.h"

#include <QList>
#include <QWidget>

class BusyBar;

class AgentBrowserState;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// The browser's middle column: the selected agent's sessions with the search field, the
// starred-only toggle, the refresh button and the note line.
class SessionListColumn : public QWidget {
    Q_OBJECT

public:
    explicit SessionListColumn(AgentBrowserState &state, QWidget *parent = nullptr);

    BrowserRowList *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *starredOnlyButton() const { return m_starredOnly; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *clearButton() const { return m_clear; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *noteLabel() const { return m_note; }
    QPushButton *recheckButton() const { return m_recheck; }
    // The row's context menu: star or unstar the session.
    QMenu *contextMenu(int row, QWidget *parent);

private:
    void rebuild();

    AgentBrowserState &m_state;
    QLabel *m_title;
    QToolButton *m_starredOnly;
    QToolButton *m_refresh;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QWidget *m_noteLine;
    QLabel *m_note;
    QPushButton *m_recheck;
    BusyBar *m_progress;
    BrowserRowList *m_list;
    // The sessions the list's rows show, in row order.
    QList<AgentSession> m_rows;
};
