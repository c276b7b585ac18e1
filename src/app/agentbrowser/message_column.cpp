/*
 * Shows the selected session with broadcast results on top, then the title, the transcript and the
 * composer, or a placeholder page when no session is selected. What the user types and clicks goes
 * into AgentBrowserState, and three of its signals bring changes back to the page and transcript,
 * the result rows and the composer. The draft is held in both the editor and the state, so
 * updateComposer() writes to the editor only when the two differ. It also settles the keyboard
 * focus before a button is disabled, relying on what it remembered from its previous run.
 */
#include "agentbrowser/message_column.h"

#include "agentbrowser/agent_browser_state.h"
#include "agentbrowser/browser_widgets.h"
#include "agentbrowser/busy_bar.h"
#include "agentbrowser/transcript_view.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/elided_label.h"
#include "design/plain_text_editor.h"
#include "design/symbol_icon.h"
#include "design/text_field_growth.h"
#include "inbox/send_mark_button.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The 5-point status dot of a broadcast row.
class ResultDot : public QWidget {
public:
    ResultDot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color) {
        setFixedSize(5, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// Plain text keeps an agent's name or a note from being read as markup.
QLabel *smallLabel(const QString &text, bool secondary, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(briskletFont(BriskletTextStyle::caption2));
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
        label->setPalette(palette);
    }
    return label;
}

} // namespace

MessageColumn::MessageColumn(AgentBrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pages(new QStackedLayout(this))
    , m_placeholder(new QLabel(L10n::text(QStringLiteral("选择左侧会话查看对话")), this))
    , m_sessionPage(new QWidget(this)) {
    setObjectName(QStringLiteral("messageColumn"));
    m_placeholder->setObjectName(QStringLiteral("noSessionText"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setFont(briskletFont(BriskletTextStyle::callout));
    QPalette secondary = m_placeholder->palette();
    secondary.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    m_placeholder->setPalette(secondary);
    // The placeholder goes in first, and a stacked layout shows its first page until told
    // otherwise.
    m_pages->addWidget(m_placeholder);
    m_pages->addWidget(m_sessionPage);

    auto *page = new QVBoxLayout(m_sessionPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_results = new QWidget(m_sessionPage);
    m_results->setObjectName(QStringLiteral("dispatchResults"));
    m_results->setAutoFillBackground(true);
    QPalette surface = m_results->palette();
    surface.setColor(QPalette::Window, colorFromHex(BriskletTokens::airyDark.surface));
    m_results->setPalette(surface);
    m_resultRows = new QVBoxLayout(m_results);
    m_resultRows->setContentsMargins(14, 6, 14, 6);
    m_resultRows->setSpacing(3);
    page->addWidget(m_results);
    // Kept as a member so that rebuildResults() can hide it along with the results; the other
    // dividers stay.
    m_resultsDivider = BrowserWidgets::divider(false, m_sessionPage);
    page->addWidget(m_resultsDivider);

    m_title = new ElidedLabel(m_sessionPage);
    m_title->setObjectName(QStringLiteral("sessionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(briskletFont(BriskletTextStyle::headline));
    m_title->setContentsMargins(14, 10, 14, 10);
    page->addWidget(m_title);
    page->addWidget(BrowserWidgets::divider(false, m_sessionPage));

    m_progress = new BusyBar(m_sessionPage);
    page->addWidget(m_progress);
    m_transcript = new TranscriptView(m_sessionPage);
    m_transcript->setObjectName(QStringLiteral("transcriptScroll"));
    m_transcript->content()->setObjectName(QStringLiteral("transcript"));
    // The only part of the page with a stretch, so it takes the height the others leave.
    page->addWidget(m_transcript, 1);
    page->addWidget(BrowserWidgets::divider(false, m_sessionPage));

    auto *composer = new QHBoxLayout;
    composer->setContentsMargins(12, 8, 12, 8);
    composer->setSpacing(8);
    m_draft = new PlainTextEditor(m_sessionPage);
    m_draft->setObjectName(QStringLiteral("draftField"));
    m_draft->setPlaceholderText(L10n::text(QStringLiteral("发一条消息…")));
    m_draft->setFont(briskletFont(BriskletTextStyle::callout));
    m_draft->setFrameShape(QFrame::NoFrame);
    m_draft->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_draft->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab has to leave the field, as the two buttons take focus from Tab alone.
    m_draft->setTabChangesFocus(true);
    m_draft->document()->setDocumentMargin(2);
    m_draft->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    growWithText(m_draft, 1, 4);
    composer->addWidget(m_draft, 1, Qt::AlignVCenter);
    m_sendNote = smallLabel(QString(), true, m_sessionPage);
    m_sendNote->setObjectName(QStringLiteral("sendNote"));
    composer->addWidget(m_sendNote, 0, Qt::AlignVCenter);
    m_broadcast = new QToolButton(m_sessionPage);
    m_broadcast->setObjectName(QStringLiteral("broadcastButton"));
    m_broadcast->setAutoRaise(true);
    m_broadcast->setIcon(symbolIcon(u"square.stack.3d.up"));
    m_broadcast->setIconSize(QSize(11, 11));
    m_broadcast->setFixedSize(22, 22);
    m_broadcast->setAccessibleName(L10n::text(QStringLiteral("并行分发")));
    // A click leaves the focus in the composer; Tab still reaches the button.
    m_broadcast->setFocusPolicy(Qt::TabFocus);
    composer->addWidget(m_broadcast, 0, Qt::AlignVCenter);
    m_send = new SendMarkButton(22, m_sessionPage);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAccessibleName(L10n::text(QStringLiteral("发送")));
    m_send->setFocusPolicy(Qt::TabFocus);
    composer->addWidget(m_send, 0, Qt::AlignVCenter);
    page->addLayout(composer);

    // Each edit is copied to the state at once, so the button clicks below pass no text: the state
    // already has the draft.
    connect(m_draft, &QPlainTextEdit::textChanged, this,
            [this] { m_state.setDraft(m_draft->toPlainText()); });
    connect(m_send, &QAbstractButton::clicked, this, [this] { m_state.startSend(); });
    connect(m_broadcast, &QToolButton::clicked, this, [this] { m_state.startBroadcast(); });
    connect(&m_state, &AgentBrowserState::transcriptChanged, this, [this] {
        showSelection();
        // Selection and progress changes come through here too; the rows stay unless the
        // messages themselves changed.
        m_transcript->setMessages(m_state.messages());
    });
    connect(&m_state, &AgentBrowserState::composerChanged, this, &MessageColumn::updateComposer);
    connect(&m_state, &AgentBrowserState::dispatchResultsChanged, this, &MessageColumn::rebuildResults);
    // The state may already hold a selection, results or a draft that no later signal would
    // announce, so everything is read once here.
    showSelection();
    m_transcript->setMessages(m_state.messages());
    rebuildResults();
    updateComposer();
}

void MessageColumn::showSelection() {
    const auto &session = m_state.selectedSession();
    m_pages->setCurrentWidget(session ? m_sessionPage : static_cast<QWidget *>(m_placeholder));
    m_title->setText(session ? session->title : QString());
    m_progress->setBusy(m_state.loadingMessages());
}

QWidget *MessageColumn::transcript() const {
    return m_transcript->content();
}

void MessageColumn::rebuildResults() {
    // takeAt() hands over the layout item, but the item doesn't own its widget, so both are
    // deleted; the dot and labels go with their row as its children.
    while (QLayoutItem *item = m_resultRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &results = m_state.dispatchResults();
    for (const auto &result : results) {
        auto *row = new QWidget(m_results);
        row->setObjectName(QStringLiteral("dispatchResultRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new ResultDot(colorFromHex(result.ok ? BriskletTokens::airyDark.success
                                                               : BriskletTokens::airyDark.warning),
                                        row),
                          0, Qt::AlignVCenter);
        layout->addWidget(smallLabel(result.agent, false, row));
        layout->addWidget(smallLabel(result.note, true, row));
        layout->addStretch(1);
        m_resultRows->addWidget(row);
    }
    // An empty container would still take its 6 + 6 of margin above the title, so it is hidden
    // together with its divider.
    m_results->setVisible(!results.isEmpty());
    m_resultsDivider->setVisible(!results.isEmpty());
}

// The order matters: the draft is matched first, then the focus is settled, and the buttons are
// enabled or disabled after that.
void MessageColumn::updateComposer() {
    // While the user types both texts agree and the editor is left alone; setPlainText() would
    // lose the cursor position and the undo history.
    if (m_draft->toPlainText() != m_state.draft()) {
        // Only the delivered text left the draft; the cursor goes after what remains.
        const QSignalBlocker blocker(m_draft);
        // With signals blocked, textChanged can't write this text back to the state as if it had
        // been typed.
        m_draft->setPlainText(m_state.draft());
        m_draft->moveCursor(QTextCursor::End);
    }
    const auto &note = m_state.sendNote();
    m_sendNote->setVisible(note.has_value());
    m_sendNote->setText(note.value_or(QString()));
    // A focused button that is about to be disabled would hand the focus to the next control
    // in the chain, where typing goes nowhere; the composer takes it instead. The same when a
    // send or broadcast ends with the focus lost.
    QWidget *focused = window()->focusWidget();
    // Example: Tab to the send button, press Space, and canSend() turns false while the button has
    // the focus; sendLeaves is then true and the draft takes the focus.
    const bool sendLeaves = focused == m_send && !m_state.canSend();
    const bool broadcastLeaves = focused == m_broadcast && !m_state.canBroadcast();
    const bool actionEnded =
        (m_sendRunning && !m_state.sending()) || (m_broadcastRunning && !m_state.broadcasting());
    // Saved only after the comparison: true from the last run and sending() now false means a send
    // has just ended. Saving first would hide that change.
    m_sendRunning = m_state.sending();
    m_broadcastRunning = m_state.broadcasting();
    // A hidden draft field is given no focus, as when the placeholder page is up. The end of an
    // action alone moves nothing while another visible control has the focus, so the user isn't
    // pulled away from it.
    if (m_draft->isVisible() &&
        (sendLeaves || broadcastLeaves || (actionEnded && (!focused || !focused->isVisible())))) {
        m_draft->setFocus(Qt::OtherFocusReason);
    }
    // Disabled only now, since Qt moves the focus on as soon as its holder is disabled.
    m_send->setEnabled(m_state.canSend());
    m_broadcast->setEnabled(m_state.canBroadcast());
    // A delivery that may have arrived is not offered again; say why.
    const QString unconfirmed =
        m_state.draftIsUnconfirmed()
            ? L10n::text(QStringLiteral("投递结果仍待确认，为避免重复消息未再次排队。"))
            : QString();
    // The send button has a tooltip just for an unconfirmed draft; the broadcast button otherwise
    // explains what it does.
    m_send->setToolTip(unconfirmed);
    m_broadcast->setToolTip(unconfirmed.isEmpty()
                                ? L10n::text(QStringLiteral("同时发给所有可对话 agent 的最近会话"))
                                : unconfirmed);
}
