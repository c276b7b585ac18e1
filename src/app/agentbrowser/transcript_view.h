#pragma once

#include "agents/agent_message.h"

#include <QAbstractScrollArea>
#include <QList>

#include <vector>

// The transcript: one bubble row per message, top to bottom. Laying out a long message is
// the costly part of a row, so rows are built and measured only when they come on screen
// or near it; the others take a height guessed from their text until then. A row measured
// anew never moves what is on screen: the row at the top keeps its place, or the end stays
// in view when the view was scrolled to it.
class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TranscriptView(QWidget *parent = nullptr);

    // The widget the rows are laid out on, as tall as all of them.
    QWidget *content() const { return m_content; }
    void setMessages(const QList<AgentMessage> &messages);
    const QList<AgentMessage> &messages() const { return m_messages; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row {
        QWidget *widget = nullptr; // built when it first comes near the screen
        int height = -1;           // measured at the current width; -1 until then
        int guess = 0;             // from the text alone
    };
    struct Anchor {
        int row = 0;
        int offset = 0; // of the view's top into that row
        bool atEnd = false;
    };

    Anchor anchorAt(int value) const;
    void placeRows();
    void forgetMeasures(int width);
    void layOut();
    void layOutOnce();
    int rowHeight(const Row &row) const { return row.height >= 0 ? row.height : row.guess; }

    QWidget *m_content;
    QList<AgentMessage> m_messages;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    int m_width = -1; // the rows' width their measures hold for
    Anchor m_anchor;
    bool m_layingOut = false;
    bool m_layOutAgain = false;
};
