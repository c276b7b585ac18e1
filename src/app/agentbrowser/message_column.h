/*
 * Declares a widget built around a shared AgentBrowserState, which it holds by reference, so the
 * state must outlive it. The inner widgets are handed out as raw pointers through const accessors,
 * while the three private update methods stay inside the class. The widget types are only
 * forward-declared, so code that calls into one must include its header.
 */
#pragma once

#include "agents/agent_message.h"

#include <QList>
#include <QWidget>

class BusyBar;

class AgentBrowserState;
class ElidedLabel;
class QLabel;
class QPlainTextEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class SendMarkButton;
class TranscriptView;

// The browser's right column: the last broadcast's rows, the selected session's title and
// transcript, and the composer that sends to that session or broadcasts to every agent.
class MessageColumn : public QWidget {
    Q_OBJECT

public:
    explicit MessageColumn(AgentBrowserState &state, QWidget *parent = nullptr);

    QLabel *placeholder() const { return m_placeholder; }
    QWidget *sessionPage() const { return m_sessionPage; }
    QWidget *resultsArea() const { return m_results; }
    ElidedLabel *titleLabel() const { return m_title; }
    QWidget *transcript() const;
    TranscriptView *transcriptView() const { return m_transcript; }
    QPlainTextEdit *draftField() const { return m_draft; }
    QLabel *sendNoteLabel() const { return m_sendNote; }
    QToolButton *broadcastButton() const { return m_broadcast; }
    SendMarkButton *sendButton() const { return m_send; }

private:
    void showSelection();
    void rebuildResults();
    void updateComposer();

    AgentBrowserState &m_state;
    QStackedLayout *m_pages;
    QLabel *m_placeholder;
    QWidget *m_sessionPage;
    QWidget *m_results;
    QVBoxLayout *m_resultRows;
    QWidget *m_resultsDivider;
    ElidedLabel *m_title;
    BusyBar *m_progress;
    TranscriptView *m_transcript;
    QPlainTextEdit *m_draft;
    QLabel *m_sendNote;
    QToolButton *m_broadcast;
    SendMarkButton *m_send;
    // Two flags rather than one, so a send and a broadcast are tracked apart. They are the only
    // members with a default here; the constructor has to set the pointers above.
    bool m_sendRunning = false;
    bool m_broadcastRunning = false;
};
