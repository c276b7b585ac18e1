#include "agentbrowser/transcript_view.h"

#include "agentbrowser/message_bubble.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int inset = 14;
constexpr int spacing = 10;

} // namespace

TranscriptView::TranscriptView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_content(new QWidget(viewport())) {
    // As in a scroll area: the column's own background behind the bubbles.
    viewport()->setBackgroundRole(QPalette::NoRole);
    verticalScrollBar()->setSingleStep(20);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    layOut();
}

void TranscriptView::setMessages(const QList<AgentMessage> &messages) {
    if (messages == m_messages) {
        return;
    }
    for (Row &row : m_rows) {
        delete row.widget;
    }
    m_messages = messages;
    m_rows.assign(size_t(m_messages.size()), Row{});
    forgetMeasures(m_width);
    // The scroll position stays where the user left it, on the new rows.
    m_anchor = anchorAt(verticalScrollBar()->value());
    m_anchor.atEnd = false;
    layOut();
}

void TranscriptView::keyPressEvent(QKeyEvent *event) {
    // Home and End, with or without Ctrl, go to the first and the last message, as in other
    // desktop views that scroll; a bubble's text takes no keys, so they come here from it too.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    if (homeOrEnd && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    layOut();
}

void TranscriptView::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    layOut();
}

void TranscriptView::scrollContentsBy(int, int) {
    if (m_layingOut) {
        return;
    }
    const int value = verticalScrollBar()->value();
    m_anchor = anchorAt(value);
    m_content->move(0, -value);
    layOut();
}

TranscriptView::Anchor TranscriptView::anchorAt(int value) const {
    Anchor anchor;
    const QScrollBar *bar = verticalScrollBar();
    anchor.atEnd = bar->maximum() > 0 && value >= bar->maximum();
    if (m_tops.empty()) {
        return anchor;
    }
    // Above the first row the offset is negative: the inset stays in view.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), value);
    anchor.row = std::max(int(after - m_tops.begin()) - 1, 0);
    anchor.offset = value - m_tops[size_t(anchor.row)];
    return anchor;
}

void TranscriptView::forgetMeasures(int width) {
    m_width = width;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        Row &row = m_rows[size_t(i)];
        row.height = -1;
        row.guess = estimatedRowHeight(m_messages[i], width);
    }
    placeRows();
}

// Tops from the measures and guesses as they stand.
void TranscriptView::placeRows() {
    m_tops.resize(m_rows.size());
    int y = inset;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += rowHeight(m_rows[i]) + spacing;
    }
}

void TranscriptView::layOut() {
    // Showing or hiding the scroll bar resizes the viewport from inside a layout pass.
    if (m_layingOut) {
        m_layOutAgain = true;
        return;
    }
    m_layingOut = true;
    for (int pass = 0; pass < 3; ++pass) {
        m_layOutAgain = false;
        layOutOnce();
        if (!m_layOutAgain) {
            break;
        }
    }
    m_layingOut = false;
}

void TranscriptView::layOutOnce() {
    const int width = std::max(viewport()->width() - 2 * inset, 0);
    if (width != m_width) {
        forgetMeasures(width);
    }
    const int viewHeight = viewport()->height();
    // Rows this far above and below the screen are made ready before they are scrolled to.
    const int near = viewHeight / 2;
    int total = 0;
    int value = 0;
    // Measuring a row moves the rows after it, which may bring others near: again until none.
    while (true) {
        placeRows();
        total = m_rows.empty() ? 0 : m_tops.back() + rowHeight(m_rows.back()) + inset;
        const int maxValue = std::max(total - viewHeight, 0);
        value = m_anchor.atEnd || m_rows.empty()
                    ? maxValue
                    : m_tops[size_t(std::min(m_anchor.row, int(m_rows.size()) - 1))] + m_anchor.offset;
        value = std::clamp(value, 0, maxValue);
        bool measured = false;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            const bool isNear =
                m_tops[i] < value + viewHeight + near && m_tops[i] + rowHeight(row) > value - near;
            // Hidden, the view has no width yet to measure at.
            if (!isNear || row.height >= 0 || !isVisible()) {
                continue;
            }
            if (!row.widget) {
                row.widget = messageRow(m_messages[qsizetype(i)], m_content);
            }
            row.height = row.widget->heightForWidth(width);
            if (row.height < 0) {
                row.height = row.widget->sizeHint().height();
            }
            measured = true;
        }
        if (!measured) {
            break;
        }
    }
    m_content->resize(viewport()->width(), std::max(total, viewHeight));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (!row.widget) {
            continue;
        }
        // A row measured at another width would overlap its neighbours.
        if (row.height >= 0) {
            row.widget->setGeometry(inset, m_tops[i], width, row.height);
        }
        row.widget->setVisible(row.height >= 0);
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewHeight);
    bar->setRange(0, std::max(total - viewHeight, 0));
    bar->setValue(value);
    m_content->move(0, -value);
}
