/*
 * Builds a header, a search box, a note line, a progress bar and a list, and keeps them in step
 * with a shared AgentBrowserState. User actions go one way: each click or edit calls a method of
 * the state and changes no widget directly. The way back is the state's two change signals, which
 * both run rebuild(), and that reads everything afresh. The rows shown and the sessions in m_rows
 * are replaced together, so a row number from the list can index m_rows until the next rebuild.
 */
#include "agentbrowser/session_list_column.h"

#include "agentbrowser/agent_browser_state.h"
#include "agentbrowser/browser_row_delegate.h"
#include "agentbrowser/browser_row_list.h"
#include "agentbrowser/browser_widgets.h"
#include "agentbrowser/busy_bar.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/button_text.h"
#include "design/color_from_hex.h"
#include "design/focus_ring.h"
#include "design/menu_text.h"
#include "design/relative_date_text.h"
#include "design/symbol_icon.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *plainSymbolButton(QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(12, 12));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SessionListColumn::SessionListColumn(AgentBrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_title(BrowserWidgets::captionLabel(QString(), this))
    , m_starredOnly(plainSymbolButton(this))
    , m_refresh(plainSymbolButton(this))
    , m_search(new QLineEdit(this))
    , m_clear(plainSymbolButton(this))
    , m_noteLine(new QWidget(this))
    , m_note(new QLabel(m_noteLine))
    , m_recheck(new QPushButton(m_noteLine))
    , m_progress(new BusyBar(this))
    , m_list(new BrowserRowList(this)) {
    setObjectName(QStringLiteral("sessionColumn"));
    setLiteralText(m_recheck, L10n::text(QStringLiteral("重新检查")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 6);
    header->addWidget(m_title);
    header->addStretch();
    m_starredOnly->setObjectName(QStringLiteral("starredOnlyButton"));
    m_starredOnly->setToolTip(L10n::text(QStringLiteral("只看收藏")));
    header->addWidget(m_starredOnly);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    setSymbolIconOrMark(*m_refresh, u"arrow.clockwise", QStringLiteral("↻"));
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto *searchBox = new QWidget(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground);
    // The #AARRGGBB form keeps the 40% alpha, which the default name() would drop. The #searchBox
    // selector confines the rule to this box, so the label, field and button inside it don't take
    // on the fill and rounded corners.
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(0.4);
    searchBox->setStyleSheet(
        QStringLiteral("#searchBox { background: %1; border-radius: 6px; }").arg(fill.name(QColor::HexArgb)));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(5);
    auto *glass = new QLabel(searchBox);
    glass->setPixmap(tintedSymbolIcon(u"magnifyingglass", briskletSecondaryTextColor(), 9).pixmap(9, 9));
    searchRow->addWidget(glass);
    m_search->setObjectName(QStringLiteral("sessionSearchField"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(L10n::text(QStringLiteral("搜索会话")));
    m_search->setFont(briskletSystemFont(11));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    // The field has no frame of its own, so the focus ring goes on the box that encloses it.
    FocusRing::ringAround(m_search, searchBox);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setIcon(
        tintedSymbolIcon(u"xmark.circle.fill", colorFromHex(BriskletTokens::airyDark.textTertiary), 9));
    m_clear->setIconSize(QSize(9, 9));
    searchRow->addWidget(m_clear);
    auto *searchOuter = new QHBoxLayout;
    searchOuter->setContentsMargins(12, 0, 12, 6);
    searchOuter->addWidget(searchBox);
    column->addLayout(searchOuter);

    auto *noteColumn = new QVBoxLayout(m_noteLine);
    noteColumn->setContentsMargins(12, 0, 12, 8);
    noteColumn->setSpacing(6);
    m_note->setObjectName(QStringLiteral("sessionNote"));
    // Plain text, so a note that contains something like markup is shown as written and not
    // rendered.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(briskletFont(BriskletTextStyle::caption2));
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    m_note->setPalette(notePalette);
    noteColumn->addWidget(m_note);
    m_recheck->setObjectName(QStringLiteral("recheckButton"));
    m_recheck->setFont(briskletFont(BriskletTextStyle::caption2));
    noteColumn->addWidget(m_recheck, 0, Qt::AlignLeft);
    column->addWidget(m_noteLine);

    column->addWidget(m_progress);
    m_list->setObjectName(QStringLiteral("sessionList"));
    m_list->setItemDelegate(new BrowserRowDelegate(BrowserRowDelegate::Kind::session, m_list));
    column->addWidget(m_list, 1);

    connect(m_starredOnly, &QToolButton::clicked, this,
            [this] { m_state.setStarredOnly(!m_state.starredOnly()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state.startReload(); });
    connect(m_recheck, &QPushButton::clicked, this, [this] { m_state.startReload(); });
    // textEdited fires for the user's edits only, not for setText(), so the text that rebuild()
    // writes into the field is not sent back to the state as a new search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.setSearch(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_state.startSearchAllAgents(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_state.clearSearch(); });
    connect(m_list, &BrowserRowList::rowChosen, this, [this](int row) {
        if (row >= 0 && row < m_rows.size()) {
            // A copy, not a reference: if selecting a session leads to rebuild(), m_rows is
            // reassigned and a reference into it would dangle.
            const AgentSession session = m_rows.at(row);
            m_state.selectSession(session);
        }
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The position is in viewport coordinates, which itemAt() expects and which mapToGlobal()
        // below converts. Over empty space there is no item, the row is -1 and no menu opens.
        const int row = m_list->row(m_list->itemAt(at));
        if (row < 0) {
            return;
        }
        QMenu *menu = contextMenu(row, this);
        // popup() returns at once, so the menu can't be deleted here; it deletes itself when it
        // closes instead of piling up under this widget until the column goes away.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // Both signals lead to the same full rebuild; the direct call after them fills the widgets for
    // the first time, before any signal has come.
    connect(&m_state, &AgentBrowserState::sessionListChanged, this, &SessionListColumn::rebuild);
    connect(&m_state, &AgentBrowserState::agentsChanged, this, &SessionListColumn::rebuild);
    rebuild();
}

QMenu *SessionListColumn::contextMenu(int row, QWidget *parent) {
    auto *menu = new QMenu(parent);
    // A row out of range gives an empty menu, never null, so the caller can use the result
    // unchecked.
    if (row < 0 || row >= m_rows.size()) {
        return menu;
    }
    // The action keeps its own copy of the session, so it still stars the right one if the list is
    // rebuilt while the menu is open.
    const AgentSession session = m_rows.at(row);
    const QString title = m_state.isStarred(session) ? L10n::text(QStringLiteral("取消收藏"))
                                                     : L10n::text(QStringLiteral("收藏会话"));
    menu->addAction(literalMenuText(title), this, [this, session] { m_state.toggleStar(session); });
    return menu;
}

// Safe to run at any time, since it derives every widget's state from m_state and keeps only the
// scroll position from before.
void SessionListColumn::rebuild() {
    const auto &agent = m_state.selectedAgent();
    m_title->setText(agent ? agent->displayName : L10n::text(QStringLiteral("会话")));
    m_starredOnly->setIcon(
        m_state.starredOnly()
            ? tintedSymbolIcon(u"star.fill", colorFromHex(BriskletTokens::airyDark.warning), 12)
            : tintedSymbolIcon(u"star", briskletSecondaryTextColor(), 12));
    m_starredOnly->setChecked(m_state.starredOnly());
    // Setting the text moves the cursor to the end and clears the undo history. While the user
    // types, field and state already agree, so the cursor stays in the middle of a word being
    // edited.
    if (m_search->text() != m_state.search()) {
        m_search->setText(m_state.search());
    }
    m_clear->setVisible(!m_state.search().isEmpty());
    m_noteLine->setVisible(m_state.note().has_value());
    m_note->setText(m_state.note().value_or(QString()));
    // The button sits inside m_noteLine, so it appears only when there is a note as well as this
    // agent.
    m_recheck->setVisible(agent && agent->id == QLatin1String("zorn"));
    m_progress->setBusy(m_state.loadingSessions() || m_state.searchingAll());

    // Read before clear(), which empties the list and loses the position.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_rows = m_state.visibleSessions();
    const auto &selected = m_state.selectedSession();
    // One instant for all rows, so two sessions with the same time can't get different date texts
    // within one rebuild.
    const QDateTime now = QDateTime::currentDateTime();
    const AppLanguage language = L10n::language();
    // Stays -1 when nothing is selected or when the selected session is not among the visible
    // ones.
    int selectedRow = -1;
    for (const auto &session : std::as_const(m_rows)) {
        auto *item = new QListWidgetItem(session.title, m_list);
        item->setData(BrowserRowDelegate::StarredRole, m_state.isStarred(session));
        item->setData(BrowserRowDelegate::DateRole, relativeDateText(session.updatedAt, now, language));
        // Both ids have to match: a session id alone is not taken to be unique across agents.
        const bool isSelected =
            selected && selected->id == session.id && selected->agentID == session.agentID;
        item->setData(BrowserRowDelegate::SelectedRole, isSelected);
        if (isSelected) {
            selectedRow = m_list->row(item);
        }
    }
    // Before the scroll position comes back: making a row current scrolls to it.
    m_list->keepCurrentRow(selectedRow);
    // The scroll bar clamps the value to its range: with 300 saved and a maximum of 120, it lands
    // on 120.
    m_list->verticalScrollBar()->setValue(scrolled);
    m_list->setUpdatesEnabled(true);
}
