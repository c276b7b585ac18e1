#pragma once

#include "agents/agent_message.h"

#include <QHash>
#include <QLabel>

#include <optional>

// One transcript message as written (plain text, selectable) on a rounded fill: the
// user's own messages tinted with the accent colour, every other role on the control colour.
class MessageBubble : public QLabel {
    Q_OBJECT

public:
    // Laying a text out is the costly part of a bubble; a message longer than this (a
    // pasted log, a generated file) shows its start only, so no message can stall the window.
    static constexpr qsizetype shownLength = 20000;

    explicit MessageBubble(const AgentMessage &message, QWidget *parent = nullptr);

    // The text as shown, at most `shownLength` UTF-16 code units: a longer text is cut
    // between two characters and ends with "…".
    static QString shownText(const QString &text);

    bool isUserMessage() const { return m_user; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_user;
    // The text never changes after construction, so its measures are kept.
    mutable std::optional<QSize> m_sizeHint;
    mutable QHash<int, int> m_heights;
};

// The bubble in its row: user messages pushed to the trailing edge, the rest held at the
// leading edge, with at least 40 points left free on the other side.
QWidget *messageRow(const AgentMessage &message, QWidget *parent);
// About the height of the message's row at the width, from the length of its text alone,
// for a row not laid out yet.
int estimatedRowHeight(const AgentMessage &message, int width);
