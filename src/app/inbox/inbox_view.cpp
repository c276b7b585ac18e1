/*
 * Builds the inbox's widgets once and moves the panes between arrangements as the window, the mode
 * and the filters change. User actions go to InboxState or the store, whose signals come back to
 * the refresh methods, which copy state into widgets, and to arrangeBody, which picks the panes to
 * show. The three draft fields are bound to the one draft in the store. Since refreshDetail and
 * arrangeBody can hide the focused control, both ask focusInBody before the change and call
 * keepTypingAfter once it is made. An idea's detail view is told to leave before it goes, which
 * commits its pending edit.
 */
#include "inbox/inbox_view.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/button_text.h"
#include "design/edge_row_layout.h"
#include "design/elided_label.h"
#include "design/focus_ring.h"
#include "design/line_limited_text.h"
#include "design/menu_clearing.h"
#include "design/menu_text.h"
#include "design/more_mark.h"
#include "design/plain_text_editor.h"
#include "design/shortcut_glyphs.h"
#include "design/text_field_growth.h"
#include "design/window_room.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_detail_view.h"
#include "inbox/content_unavailable_view.h"
#include "inbox/draft_binding.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_presentation.h"
#include "inbox/inbox_symbols.h"
#include "inbox/send_mark_button.h"
#include "inbox/status_filter_row.h"
#include "inbox/usage_popover.h"
#include "l10n/l10n.h"
#include "platform/text.h"
#include "platform/user_defaults.h"
#include "store/larkspur_store.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>

namespace {

// The pairing button in the header shows only while the first of these is true and the second has
// a value.
const QString remoteEnabledKey = QStringLiteral("Brisklet.remoteContinuationEnabled");
const QString pairingCodeKey = QStringLiteral("Brisklet.remotePairingCode");

bool isMandarin() {
    return L10n::language() == AppLanguage::mandarin;
}

// For texts whose two versions stand side by side at the call, instead of being looked up by a key
// in L10n.
QString chosen(const char *chinese, const char *english) {
    return isMandarin() ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

QFrame *line(QWidget *parent, bool vertical) {
    auto *frame = new QFrame(parent);
    frame->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    frame->setFrameShadow(QFrame::Plain);
    // A plain frame draws its line in the colour of its foreground role, so Mid makes it fainter
    // than text.
    frame->setForegroundRole(QPalette::Mid);
    return frame;
}

// Fills `menu` anew from `build` each time it opens, so it shows the state of that moment.
// The entries of the last opening live in the menu built for it: it goes with them.
void rebuildOnEachOpening(QMenu *menu, std::function<QMenu *(QWidget *)> build) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, build = std::move(build)] {
        // Without clearing first, each opening would add another set of entries below the last.
        clearMenu(menu);
        // addActions shares the actions without owning them. The inner menu is not shown itself;
        // as a child of the outer one it keeps the actions alive while they are on offer.
        menu->addActions(build(menu)->actions());
    });
}

// `fallback` appears only where the symbol has no icon. `color` tints the icon alone: the fallback
// character takes the secondary text colour.
QLabel *symbolLabel(const QString &symbol, int side, QWidget *parent, const QString &fallback = {},
                    std::optional<QColor> color = std::nullopt) {
    auto *label = new QLabel(parent);
    const QIcon icon = inboxSymbol(symbol, color.value_or(inboxSecondaryColor()));
    if (icon.isNull()) {
        label->setText(fallback);
    } else {
        label->setPixmap(icon.pixmap(side, side));
    }
    useSecondaryTextColor(label);
    return label;
}

QLabel *secondaryLabel(const QString &text, int pixels, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Keeps a message or title that contains "<" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(briskletSystemFont(pixels));
    useSecondaryTextColor(label);
    return label;
}

void fillWith(QWidget *widget, const QColor &color) {
    // A plain widget paints no background of its own; with this flag it fills itself from the
    // Window role set below.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QPlainTextEdit *plainField(int pixels, QWidget *parent) {
    auto *editor = new PlainTextEditor(parent);
    editor->setFont(briskletSystemFont(pixels));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab, so that the keyboard can leave the
    // field.
    editor->setTabChangesFocus(true);
    editor->document()->setDocumentMargin(2);
    QPalette palette = editor->palette();
    // The field has no fill of its own, so the card or bar behind it shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    return editor;
}

// A rounded card drawn behind its children.
class CardFrame : public QWidget {
public:
    CardFrame(QColor fill, double radius, std::optional<QColor> stroke, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(radius)
        , m_stroke(stroke) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the outline in by half a pixel, so that a pen one pixel wide falls inside the
        // widget. On a card 100 wide the outline runs from 0.5 to 99.5 and the stroke covers 0 to
        // 100; without this its outer half would be cut off.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_stroke ? QPen(*m_stroke, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(area, m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
    std::optional<QColor> m_stroke;
};

// The prominent look: filled with the accent, its text and symbol dark on it.
const QColor onAccent(0x0A, 0x0A, 0x12);

void fillWithAccent(QPushButton *button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, BriskletDesktopTheme::accent());
    palette.setColor(QPalette::ButtonText, onAccent);
    button->setPalette(palette);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

InboxView::InboxView(LarkspurStore &store, InboxPresentation &presentation, InboxServices services,
                     QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_presentation(presentation)
    , m_state(new InboxState(store, presentation, services, this))
    , m_services(std::move(services)) {
    setMinimumSize(
        fittedWindowSize(briskletScaled(QSize(InboxMetrics::minimumWidth, InboxMetrics::minimumHeight))));
    fillWith(this, BriskletDesktopTheme::canvas());
    if (isMandarin()) {
        setLocale(QLocale(QLocale::Chinese, QLocale::China));
    } else {
        setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(line(this, false));

    // The panes come before the connections and the first refresh, because the refresh methods use
    // most of their widgets without checking that they exist.
    m_bodyHost = new QWidget(this);
    m_listPane = buildListPane();
    m_detailPane = buildDetailPane();
    m_quickComposer = buildQuickComposer();
    m_emptyState = buildEmptyState();
    m_sidebarPane = buildSidebarPane();
    m_backRow = buildBackRow();
    // The panes stay hidden children of the body host until arrangeBody lays them out. They are
    // not deleted when the arrangement changes, so what their fields hold survives a change of
    // layout or width.
    for (QWidget *pane :
         {m_listPane, m_detailPane, m_quickComposer, m_emptyState, m_sidebarPane, m_backRow}) {
        pane->setParent(m_bodyHost);
        pane->hide();
    }
    root->addWidget(m_bodyHost, 1);
    root->addWidget(buildBanner());

    auto *state = m_state.data();
    // The list gets its new rows before the body is arranged, as arrangeBody may read the list's
    // marked row.
    connect(state, &InboxState::visibleCapturesChanged, this, [this] {
        refreshList();
        refreshHeader();
        refreshSidebar();
        arrangeBody();
    });
    // refreshDetail comes before arrangeBody, so the editor of a newly selected idea already
    // exists when arrangeBody looks for a place for the focus.
    connect(state, &InboxState::selectedCaptureIDChanged, this, [this] {
        m_captureList->setSelection(m_state->selectedCaptureID());
        refreshDetail();
        arrangeBody();
    });
    // Unsaved typing counts even when the focus is elsewhere. window()->focusWidget() also answers
    // while another window is active, so an editor the user has only switched away from still
    // counts as being edited.
    state->setEditingSelection([this] {
        return m_detailView &&
               (m_detailView->hasUnsavedTyping() || window()->focusWidget() == m_detailView->editor());
    });
    // This comes before the selection changes. The callbacks and the view are both turned to the
    // new idea here, so when refreshDetail runs for the new selection it can find the view already
    // on that idea and keep it, rather than leave it and build another.
    connect(state, &InboxState::selectionFollowing, this, [this](const QUuid &from, const CaptureItem &to) {
        if (m_detailView && m_detailView->capture().id == from) {
            *m_detailTarget = to.id;
            m_detailView->follow(to);
        }
    });
    connect(state, &InboxState::filtersChanged, this, [this] {
        m_statusRow->setSelection(m_state->statusFilter());
        refreshSidebar();
        arrangeBody();
    });
    connect(state, &InboxState::layoutChanged, this, [this] {
        refreshLayoutPicker();
        // The bottom layout has the quick composer below the list, so the list's own new-idea row
        // would be a second entry for the same thing.
        m_listNewIdea->setVisible(m_state->layout() != InboxLayout::bottom);
        arrangeBody();
    });
    connect(state, &InboxState::lastArchivedCaptureIDChanged, this, &InboxView::refreshHeader);
    connect(state, &InboxState::composerFocusRequested, this, &InboxView::focusComposer);
    connect(state, &InboxState::usageChanged, this, [this] {
        // A closed popover is skipped, as showUsagePopover fills it anew at each opening.
        if (m_usagePopover && m_usagePopover->isVisible()) {
            m_usagePopover->setUsage(m_state->usage(), m_state->usageLoading());
        }
    });
    connect(&m_presentation, &InboxPresentation::isComposingChanged, this, [this] {
        refreshDetail();
        arrangeBody();
    });

    connect(&m_store, &LarkspurStore::capturesChanged, this, &InboxView::refreshDetail);
    connect(&m_store, &LarkspurStore::contextsChanged, this, [this] {
        refreshDetail();
        refreshSidebar();
    });
    connect(&m_store, &LarkspurStore::isQueueingChanged, this, [this] {
        refreshHeader();
        refreshDetail();
        refreshSaveButtons();
    });
    connect(&m_store, &LarkspurStore::isLoadingContextsChanged, this, &InboxView::refreshHeader);
    connect(&m_store, &LarkspurStore::notificationChanged, this, [this] {
        refreshBanner();
        refreshHeader();
    });
    connect(&m_store, &LarkspurStore::draftTextChanged, this, &InboxView::refreshSaveButtons);
    connect(&m_store, &LarkspurStore::searchTextChanged, this, [this] {
        // Setting the same text again would send the cursor to the end of the field while the user
        // types in the middle of it.
        if (m_searchField->text() != m_store.searchText()) {
            m_searchField->setText(m_store.searchText());
        }
        arrangeBody();
    });

    // The connections above report later changes only, so the state as it is now is copied into
    // the widgets once by hand.
    refreshList();
    refreshHeader();
    refreshBanner();
    refreshSaveButtons();
    refreshSidebar();
    refreshLayoutPicker();
    m_listNewIdea->setVisible(m_state->layout() != InboxLayout::bottom);
    refreshDetail();
    arrangeBody();
    FocusRing::attach(this);
}

// The store is captured by reference and must outlive the returned function and the views it
// makes. The services are held by value, so each view gets its own copy.
std::function<QWidget *(InboxPresentation &)> InboxView::factory(LarkspurStore &store,
                                                                 InboxServices services) {
    return [&store, services](InboxPresentation &presentation) {
        return new InboxView(store, presentation, services);
    };
}

// Closing the window with an edit pending must not lose it. The child objects, the state among
// them, are still alive while this body runs, so the commit can pass through the callbacks to the
// store.
InboxView::~InboxView() {
    if (m_detailView) {
        m_detailView->leave();
    }
}

// MARK: header

QWidget *InboxView::buildHeader() {
    auto *header = new QWidget(this);
    fillWith(header, BriskletDesktopTheme::canvas());
    auto *stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Both headers are built once, and resizeEvent shows one of them. The regular one is the
    // starting state, so showsNarrowHeader has an answer before the first resize.
    m_narrowHeader = buildNarrowHeader();
    m_regularHeader = buildRegularHeader();
    m_narrowHeader->setParent(header);
    m_regularHeader->setParent(header);
    stack->addWidget(m_narrowHeader);
    stack->addWidget(m_regularHeader);
    m_narrowHeader->hide();
    return header;
}

QWidget *InboxView::buildNarrowHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    auto *sparkles = symbolLabel(QStringLiteral("sparkles"), 16, header, QStringLiteral("✦"),
                                 BriskletDesktopTheme::mint());
    row->addWidget(sparkles);
    auto *brand = new QLabel(QStringLiteral("Brisklet"), header);
    brand->setFont(briskletSystemFont(15, QFont::DemiBold));
    row->addWidget(brand);
    row->addSpacing(6);
    row->addStretch();
    auto *newIdea = new QPushButton(header);
    newIdea->setIcon(inboxSymbol(QStringLiteral("square.and.pencil"), onAccent));
    if (newIdea->icon().isNull()) {
        newIdea->setText(QStringLiteral("✎"));
    }
    // Its dark symbol reads only on the accent fill.
    fillWithAccent(newIdea);
    newIdea->setAccessibleName(L10n::text(QStringLiteral("新想法")));
    connect(newIdea, &QPushButton::clicked, this, [this] { m_state->compose(); });
    row->addWidget(newIdea);
    row->addWidget(buildMoreButton(true, header));
    return header;
}

QWidget *InboxView::buildRegularHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto *sparkles = symbolLabel(QStringLiteral("sparkles"), 18, header, QStringLiteral("✦"),
                                 BriskletDesktopTheme::mint());
    row->addWidget(sparkles);

    auto *column = new QVBoxLayout();
    column->setSpacing(1);
    auto *brand = new QLabel(QStringLiteral("Brisklet"), header);
    brand->setFont(briskletSystemFont(17, QFont::DemiBold));
    column->addWidget(brand);
    m_statusButton = new QPushButton(header);
    m_statusButton->setFlat(true);
    m_statusButton->setCursor(Qt::PointingHandCursor);
    m_statusButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    auto *statusRow = new QHBoxLayout(m_statusButton);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_statusDot = new QLabel(m_statusButton);
    m_statusDot->setFixedSize(5, 5);
    m_statusText = secondaryLabel(QString(), 11, m_statusButton);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch();
    // A button sizes itself by its own text, not by the label laid over it.
    m_statusButton->setMinimumHeight(
        qCeil(measuredLineHeight(QStringLiteral("Agy 中文"), m_statusText->font())));
    connect(m_statusButton, &QPushButton::clicked, this, &InboxView::showUsagePopover);
    column->addWidget(m_statusButton);
    row->addLayout(column);
    row->addSpacing(8);
    row->addStretch();

    m_layoutPicker = new QToolButton(header);
    m_layoutPicker->setAutoRaise(true);
    m_layoutPicker->setPopupMode(QToolButton::InstantPopup);
    m_layoutPicker->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_layoutPicker->setFont(briskletSystemFont(11));
    m_layoutPicker->setToolTip(L10n::text(QStringLiteral("收件箱布局")));
    auto *layoutMenu = new QMenu(m_layoutPicker);
    rebuildOnEachOpening(layoutMenu, [this](QWidget *parent) { return buildLayoutMenu(parent); });
    m_layoutPicker->setMenu(layoutMenu);
    row->addWidget(m_layoutPicker);

    m_remoteButton = new QPushButton(header);
    m_remoteButton->setFlat(true);
    m_remoteButton->setFont(briskletSystemFont(11));
    m_remoteButton->setIcon(inboxSymbol(QStringLiteral("iphone"), inboxSecondaryColor()));
    connect(m_remoteButton, &QPushButton::clicked, this, &InboxView::showRemoteStatus);
    row->addWidget(m_remoteButton);

    auto *newIdea = new QPushButton(header);
    setLiteralText(newIdea, L10n::text(QStringLiteral("新想法")));
    newIdea->setIcon(inboxSymbol(QStringLiteral("square.and.pencil"), onAccent));
    newIdea->setFont(briskletSystemFont(12));
    fillWithAccent(newIdea);
    connect(newIdea, &QPushButton::clicked, this, [this] { m_state->compose(); });
    row->addWidget(newIdea);

    row->addWidget(buildMoreButton(false, header));
    return header;
}

QToolButton *InboxView::buildMoreButton(bool narrow, QWidget *header) {
    auto *more = new QToolButton(header);
    more->setText(QStringLiteral("…"));
    // Drawn, not the theme's icon: its dots must stand out from the header at any text size.
    const QPixmap mark = moreMark(briskletSystemFont(13), inboxSecondaryColor());
    more->setIcon(QIcon(mark));
    more->setIconSize(mark.deviceIndependentSize().toSize());
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAccessibleName(L10n::text(QStringLiteral("更多")));
    auto *menu = new QMenu(more);
    // `narrow` is fixed for each button, since each header has its own "more" button, while the
    // entries are worked out at each opening.
    rebuildOnEachOpening(menu, [this, narrow](QWidget *parent) { return buildMoreMenu(narrow, parent); });
    more->setMenu(menu);
    return more;
}

// The narrow header has no layout picker, so its menu lists the layouts. The regular one offers
// undoing the last archive instead, only while there is one to undo, and opening Codex.
QMenu *InboxView::buildMoreMenu(bool narrow, QWidget *parent) {
    auto *menu = new QMenu(parent);
    const auto refresh = [this] {
        auto task = m_state->refreshUsage();
        Q_UNUSED(task);
    };
    if (narrow) {
        menu->addSection(L10n::text(QStringLiteral("布局")));
        for (const InboxLayout layout : allInboxLayouts) {
            connect(menu->addAction(L10n::text(InboxLayouts::titleKey(layout))), &QAction::triggered, this,
                    [this, layout] { m_state->setLayout(layout); });
        }
        connect(menu->addAction(L10n::text(QStringLiteral("刷新"))), &QAction::triggered, this, refresh);
    } else {
        connect(menu->addAction(L10n::text(QStringLiteral("刷新"))), &QAction::triggered, this, refresh);
        if (m_state->lastArchivedCaptureID()) {
            connect(menu->addAction(L10n::text(QStringLiteral("撤销归档"))), &QAction::triggered, this,
                    [this] { m_state->undoLastArchive(); });
        }
        connect(menu->addAction(L10n::text(QStringLiteral("打开 Codex"))), &QAction::triggered, this,
                [this] { m_state->openCodexApp(); });
    }
    // Without a tray this is the only way to the status menu's commands, Quit among them.
    if (const InboxPresentation::MenuFiller &statusMenu = m_presentation.statusMenu()) {
        menu->addSeparator();
        statusMenu(menu);
    }
    return menu;
}

QMenu *InboxView::buildLayoutMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    const InboxLayout current = m_state->layout();
    for (const InboxLayout layout : allInboxLayouts) {
        QAction *action = menu->addAction(L10n::text(InboxLayouts::titleKey(layout)));
        // Only the current layout's entry is checkable, so the others show no empty box.
        if (layout == current) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, layout] { m_state->setLayout(layout); });
    }
    return menu;
}

void InboxView::refreshLayoutPicker() {
    const InboxLayout layout = m_state->layout();
    const QString title = L10n::text(InboxLayouts::titleKey(layout));
    m_layoutPicker->setIcon(inboxSymbol(InboxLayouts::symbol(layout), inboxSecondaryColor()));
    setLiteralText(m_layoutPicker, title);
    // The visible text names only the chosen layout; the accessible name also says what the button
    // sets.
    m_layoutPicker->setAccessibleName(L10n::text(QStringLiteral("收件箱布局")) + QStringLiteral(" · ") +
                                      title);
}

void InboxView::refreshHeader() {
    const QString text = m_state->agentStatusText();
    m_statusText->setText(text);
    m_statusButton->setAccessibleName(text);
    // No wider than its dot and text: the rest of the header's row is not the button's, nor is its
    // focus ring. Narrower where the row has no room, with the text shortened.
    m_statusButton->setMaximumWidth(m_statusButton->layout()->sizeHint().width());
    QColor dot;
    switch (m_state->agentStatusColor()) {
    case InboxState::ActivityColor::accent:
        dot = BriskletDesktopTheme::accent();
        break;
    case InboxState::ActivityColor::warning:
        dot = BriskletDesktopTheme::warning();
        break;
    case InboxState::ActivityColor::mint:
        dot = BriskletDesktopTheme::mint();
        break;
    }
    m_statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(dot.name()));
    // Keeps the colour readable as a property, without taking the style sheet apart.
    m_statusDot->setProperty("dotColor", dot);

    // This view listens to no signal of the defaults. A change of the remote setting or the code
    // shows at the next header refresh, at the latest when the window is shown again.
    UserDefaults &defaults = UserDefaults::standard();
    const bool remoteOn = defaults.boolean(remoteEnabledKey).value_or(false);
    const std::optional<QString> code = defaults.string(pairingCodeKey);
    m_remoteButton->setVisible(remoteOn && code.has_value());
    if (code) {
        setLiteralText(m_remoteButton, *code);
        m_remoteButton->setAccessibleName(L10n::text(QStringLiteral("远程配对码")) + QLatin1Char(' ') +
                                          *code);
    }
}

void InboxView::showUsagePopover() {
    // Made at the first click and kept. Later openings only give it fresh figures and a new place,
    // as the window may have moved in between.
    if (!m_usagePopover) {
        m_usagePopover = new UsagePopover([this] { m_state->openCodexApp(); }, this);
    }
    m_usagePopover->setUsage(m_state->usage(), m_state->usageLoading());
    // The popover is placed in screen coordinates, four pixels below the status line and flush
    // with its left edge.
    m_usagePopover->move(m_statusButton->mapToGlobal(QPoint(0, m_statusButton->height() + 4)));
    m_usagePopover->show();
}

bool InboxView::showsNarrowHeader() const {
    // Asks isHidden, not isVisible, so that the answer also holds before the window itself is on
    // screen. bannerVisible does the same.
    return !m_narrowHeader->isHidden();
}

// MARK: list pane

QWidget *InboxView::buildListPane() {
    auto *pane = new QWidget(this);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(pane);
    fillWith(header, BriskletDesktopTheme::canvas());
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 10, 12, 10);
    headerColumn->setSpacing(8);

    // New-idea row.
    auto *newIdea = new QPushButton(header);
    newIdea->setFlat(true);
    newIdea->setCursor(Qt::PointingHandCursor);
    newIdea->setAccessibleName(L10n::text(QStringLiteral("写下一个想法")));
    newIdea->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *newIdeaLayout = new QHBoxLayout(newIdea);
    newIdeaLayout->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardFrame(withAlpha(BriskletDesktopTheme::card(), 0.6), 10, std::nullopt, newIdea);
    // The card covers the whole button. Letting mouse events through it and its children, the send
    // mark included, makes a click anywhere on the row reach the button below.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(10, 8, 10, 8);
    cardRow->setSpacing(8);
    cardRow->addWidget(symbolLabel(QStringLiteral("square.and.pencil"), 12, card, QStringLiteral("✎")));
    cardRow->addWidget(secondaryLabel(L10n::text(QStringLiteral("写下一个想法…")), 12, card));
    cardRow->addStretch();
    cardRow->addWidget(new SendMarkButton(22, card));
    newIdeaLayout->addWidget(card);
    // The button has no text to take its size from, so the card laid over it sets the height.
    newIdea->setMinimumHeight(card->sizeHint().height());
    connect(newIdea, &QPushButton::clicked, this, [this] { m_state->compose(); });
    m_listNewIdea = newIdea;
    headerColumn->addWidget(newIdea);

    // Search and filter.
    auto *searchRow = new QHBoxLayout();
    searchRow->setSpacing(8);
    auto *searchBox =
        new CardFrame(withAlpha(palette().color(QPalette::Text), 0.06), 10, std::nullopt, header);
    auto *searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(8, 4, 8, 4);
    searchLayout->setSpacing(5);
    searchLayout->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), 10, searchBox, QStringLiteral("⌕")));
    m_searchField = new QLineEdit(searchBox);
    m_searchField->setFrame(false);
    m_searchField->setFont(briskletSystemFont(11));
    m_searchField->setPlaceholderText(L10n::text(QStringLiteral("搜索想法")));
    m_searchField->setAccessibleName(L10n::text(QStringLiteral("搜索想法")));
    m_searchField->setText(m_store.searchText());
    QPalette searchPalette = m_searchField->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_searchField->setPalette(searchPalette);
    // Field and store write to each other. Each side compares first, so a change makes one round
    // and stops.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_store.searchText()) {
            m_store.setSearchText(text);
        }
    });
    searchLayout->addWidget(m_searchField);
    FocusRing::ringAround(m_searchField, searchBox);
    searchRow->addWidget(searchBox, 1);
    auto *filter = new QToolButton(header);
    filter->setAutoRaise(true);
    filter->setPopupMode(QToolButton::InstantPopup);
    filter->setIcon(inboxSymbol(QStringLiteral("line.3.horizontal.decrease.circle"), inboxSecondaryColor()));
    if (filter->icon().isNull()) {
        filter->setText(QStringLiteral("≡"));
    }
    filter->setAccessibleName(L10n::text(QStringLiteral("筛选")));
    auto *filterMenu = new QMenu(filter);
    rebuildOnEachOpening(filterMenu, [this](QWidget *parent) { return buildFilterMenu(parent); });
    filter->setMenu(filterMenu);
    searchRow->addWidget(filter);
    headerColumn->addLayout(searchRow);

    // Status chips, wrapping on to a second line when the pane is narrow.
    m_statusRow = new StatusFilterRow(header);
    m_statusRow->setSelection(m_state->statusFilter());
    connect(m_statusRow, &StatusFilterRow::selectionRequested, this,
            [this](std::optional<CaptureStatus> status) { m_state->setStatusFilter(status); });
    // The header's inset stands in for the row's own.
    m_statusRow->setHorizontalInset(0);
    headerColumn->addWidget(m_statusRow);

    column->addWidget(header);
    column->addWidget(line(pane, false));
    m_captureList = new InboxCaptureList(pane);
    // The list reports to the state and the state marks the row in the list. setSelectedCaptureID
    // ignores an id that is already selected, which ends the round.
    connect(m_captureList, &InboxCaptureList::selectionChanged, this,
            [this](std::optional<QUuid> id) { m_state->setSelectedCaptureID(id); });
    connect(m_captureList, &InboxCaptureList::queueRequested, this,
            [this](const QUuid &id) { m_state->queueCapture(id); });
    connect(m_captureList, &InboxCaptureList::archiveRequested, this,
            [this](const QUuid &id) { m_state->archiveCapture(id); });
    connect(m_captureList, &InboxCaptureList::restoreRequested, this,
            [this](const QUuid &id) { m_state->restoreCapture(id); });
    connect(m_captureList, &InboxCaptureList::copyAndOpenCodexRequested, this,
            [this](const QUuid &id) { m_state->copyAndOpenCodex(id); });
    column->addWidget(m_captureList, 1);
    return pane;
}

// Two sections built alike, source first and then target, each opening with "all" and followed by
// the routes found in the store's captures at this moment.
QMenu *InboxView::buildFilterMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    for (const bool isSource : {true, false}) {
        menu->addSection(L10n::text(isSource ? QStringLiteral("来源") : QStringLiteral("目标")));
        // The entries fire after this function has returned, so they hold copies of this helper
        // and of their filter, not references to the loop's variables.
        const auto apply = [this, isSource](const RouteFilter &filter) {
            if (isSource) {
                m_state->setSourceFilter(filter);
            } else {
                m_state->setTargetFilter(filter);
            }
        };
        connect(menu->addAction(L10n::text(QStringLiteral("全部"))), &QAction::triggered, this,
                [apply] { apply(RouteFilter::all()); });
        for (const RouteFilterOption &option : m_state->routeFilterOptions(isSource)) {
            const RouteFilter filter = option.filter;
            connect(menu->addAction(literalMenuText(option.title)), &QAction::triggered, this,
                    [apply, filter] { apply(filter); });
        }
    }
    return menu;
}

void InboxView::refreshList() {
    m_captureList->setCaptures(m_state->visibleCaptures());
    // A row marked by keys in the compact list stays marked while the list changes.
    if (m_state->selectedCaptureID() || !m_captureList->opensOnReturn()) {
        m_captureList->setSelection(m_state->selectedCaptureID());
    }
}

// MARK: detail pane

QWidget *InboxView::buildDetailPane() {
    auto *pane = new QWidget(this);
    m_detailStack = new QStackedLayout(pane);
    m_composerPane = buildComposerPane();
    m_composerPane->setParent(pane);
    m_detailPlaceholder = new ContentUnavailableView(
        QStringLiteral("lightbulb"), L10n::text(QStringLiteral("选择一条想法")),
        L10n::text(QStringLiteral("可以编辑、排队到 Codex，或归档已处理内容。")), pane);
    // An empty frame for the detail views, which come and go with the selection, while the three
    // pages of the stack stay. refreshDetail decides which page is in front: the composer while
    // composing, the placeholder without a selection, else this one.
    m_detailHost = new QWidget(pane);
    auto *hostLayout = new QVBoxLayout(m_detailHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_detailStack->addWidget(m_composerPane);
    m_detailStack->addWidget(m_detailPlaceholder);
    m_detailStack->addWidget(m_detailHost);
    return pane;
}

QWidget *InboxView::buildComposerPane() {
    auto *pane = new QWidget(this);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto *title = new QLabel(chosen("新想法", "New idea"), pane);
    title->setFont(briskletSystemFont(22, QFont::Bold));
    titles->addWidget(title);
    auto *subtitle = secondaryLabel(
        chosen("先记下来，之后再决定交给谁。", "Capture it first. Route it when you're ready."), 13, pane);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    column->addLayout(titles);

    auto *card = new CardFrame(withAlpha(BriskletDesktopTheme::card(), 0.7), 14,
                               withAlpha(palette().color(QPalette::Mid), 0.5), pane);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    m_composerEditor = plainField(13, card);
    m_composerEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_composerEditor->setAccessibleName(chosen("想法内容", "Idea content"));
    // The draft lives in the store, not in the field: saving and the state of the save buttons go
    // by the store's text, whichever of the three fields it was typed in.
    bindDraftEditor(m_composerEditor, m_store);
    cardLayout->addWidget(m_composerEditor);
    // The card takes the room the column leaves (220 designed pixels and more in a window of
    // the default size). Where a large desktop font leaves less, the editor, which scrolls,
    // gives way down to a few lines rather than the row below being laid over it.
    const int editorFrame =
        qCeil(m_composerEditor->document()->documentMargin() * 2) + m_composerEditor->frameWidth() * 2;
    // With a line height of 18, the field's document margin of 2 and no frame, this gives 4 × 18 =
    // 72, plus 4 for the two margins, plus 14 + 14 for the card's own: 104 pixels.
    card->setMinimumHeight(
        qCeil(4 * measuredLineHeight(QStringLiteral("Agy 中文"), m_composerEditor->font())) + editorFrame +
        cardLayout->contentsMargins().top() + cardLayout->contentsMargins().bottom());
    column->addWidget(card, 1);

    // Save at the end, below the note where the pane is too narrow for both.
    auto *footer = new EdgeRowLayout(12, 8);
    auto *note = new QWidget(pane);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(12);
    noteRow->addWidget(symbolLabel(QStringLiteral("lock"), 11, note, QStringLiteral("🔒")));
    noteRow->addWidget(secondaryLabel(chosen("草稿已在本机保留", "Draft kept on this Mac"), 11, note));
    footer->addWidget(note);
    m_composerSave = new QPushButton(pane);
    setLiteralText(m_composerSave, chosen("保存", "Save"));
    fillWithAccent(m_composerSave);
    // Passes the whole pane as the composer, so saveDraftFrom counts a click on Save, which may
    // hold the focus itself, as typing here.
    connect(m_composerSave, &QPushButton::clicked, this,
            [this, pane] { saveDraftFrom(m_composerEditor, pane); });
    // Control-Return saves from anywhere in the composer.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), pane);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through the button's click(), which does nothing while the button is disabled: the keys
    // obey the same rule as the mouse, with no save of a blank draft or during a delivery.
    connect(shortcut, &QShortcut::activated, m_composerSave, &QPushButton::click);
    footer->addWidget(m_composerSave);
    column->addLayout(footer);
    return pane;
}

QWidget *InboxView::buildQuickComposer() {
    auto *bar = new QWidget(this);
    fillWith(bar, BriskletDesktopTheme::canvas());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("square.and.pencil"), 13, bar, QStringLiteral("✎")));
    m_quickEditor = plainField(13, bar);
    m_quickEditor->setPlaceholderText(L10n::text(QStringLiteral("写下一个想法…")));
    bindDraftEditor(m_quickEditor, m_store);
    growWithText(m_quickEditor, 1, 4);
    row->addWidget(m_quickEditor, 1);
    m_quickSend = new SendMarkButton(26, bar);
    m_quickSend->setAccessibleName(L10n::text(QStringLiteral("保存想法")));
    // The bar, not just the field, counts as the composer, so the focus returns to the field also
    // when it sat on the send button.
    connect(m_quickSend, &QAbstractButton::clicked, this, [this, bar] { saveDraftFrom(m_quickEditor, bar); });
    row->addWidget(m_quickSend);
    return bar;
}

QWidget *InboxView::buildEmptyState() {
    auto *pane = new QWidget(this);
    auto *column = new QVBoxLayout(pane);
    column->setSpacing(18);
    // This stretch and the one at the end share the spare height and keep the content in the
    // middle.
    column->addStretch();
    auto *sparkles =
        symbolLabel(QStringLiteral("sparkles"), 34, pane, QStringLiteral("✦"), BriskletDesktopTheme::mint());
    column->addWidget(sparkles, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto *title = new QLabel(L10n::text(QStringLiteral("还没有想法")), pane);
    title->setFont(briskletSystemFont(20, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    auto *subtitle = secondaryLabel(
        linuxShortcutGlyphs(L10n::text(QStringLiteral("按 ⌃⌥Space 随手写一句，它会出现在这里。"))), 12, pane);
    subtitle->setAlignment(Qt::AlignCenter);
    texts->addWidget(subtitle);
    column->addLayout(texts);

    auto *card = new CardFrame(withAlpha(BriskletDesktopTheme::card(), 0.7), 16,
                               BriskletDesktopTheme::fromHex(BriskletDesktopTheme::tokens().border), pane);
    // Fixed in height, so the card keeps to its size hint and leaves the spare room to the
    // stretches. Its width may move between the scaled 300 and 460.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    card->setMaximumWidth(briskletScaled(460));
    card->setMinimumWidth(briskletScaled(300));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(symbolLabel(QStringLiteral("square.and.pencil"), 12, card, QStringLiteral("✎")));
    m_emptyEditor = plainField(13, card);
    m_emptyEditor->setPlaceholderText(L10n::text(QStringLiteral("写下一个想法…")));
    bindDraftEditor(m_emptyEditor, m_store);
    growWithText(m_emptyEditor, 1, 5);
    row->addWidget(m_emptyEditor, 1);
    m_emptySend = new SendMarkButton(24, card);
    connect(m_emptySend, &QAbstractButton::clicked, this,
            [this, pane] { saveDraftFrom(m_emptyEditor, pane); });
    row->addWidget(m_emptySend);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto *hint = new QLabel(
        linuxShortcutGlyphs(L10n::text(QStringLiteral("⌘ ↩ 保存　·　⌃⌥Space 随时唤起面板"))), pane);
    hint->setFont(briskletSystemFont(11));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText,
                         BriskletDesktopTheme::fromHex(BriskletDesktopTheme::tokens().textTertiary));
    hint->setPalette(hintPalette);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch();
    return pane;
}

// A draft of nothing but white space cannot be saved, nor can one while a delivery runs. The
// buttons of hidden composers are set too, so arrangeBody can bring one up without another
// refresh.
void InboxView::refreshSaveButtons() {
    const bool canSave = !Text::isBlank(m_store.draftText()) && !m_store.isQueueing();
    m_composerSave->setEnabled(canSave);
    m_quickSend->setEnabled(canSave);
    m_emptySend->setEnabled(canSave);
}

void InboxView::refreshDetail() {
    // Leaving an idea commits its edit, which reloads the store and lands here again.
    if (m_refreshingDetail) {
        m_detailAgain = true;
        return;
    }
    // Marks the method as running. A nested call only asks for another round, so the detail view
    // is not swapped while the outer call is halfway through swapping it.
    m_refreshingDetail = true;
    const HeldFocus focused = focusInBody();
    do {
        m_detailAgain = false;
        // Composing outranks the selection: the composer shows even if an idea is still selected,
        // and that idea's view is left below.
        const std::optional<CaptureItem> selected =
            m_presentation.isComposing() ? std::nullopt : m_state->selectedCapture();
        if (m_detailView && (!selected || selected->id != m_detailView->capture().id)) {
            // Leaving an idea saves its pending edit once.
            CaptureDetailView *leaving = m_detailView;
            // Cleared before leave(), because the commit can set off signals whose handlers look
            // at m_detailView; they must not find the view that is on its way out.
            m_detailView = nullptr;
            leaving->leave();
            leaving->hide();
            // Deleted later, not now: this can run inside a click on one of the view's own
            // buttons, such as archiving the idea, and that call still has to return through the
            // view.
            leaving->deleteLater();
            // In a do-while loop, `continue` goes to the condition, which is true here. The round
            // starts over and reads the selection afresh, since the commit may have changed the
            // store and made `selected` stale.
            if (m_detailAgain) {
                continue;
            }
        }
        if (m_presentation.isComposing()) {
            m_detailStack->setCurrentWidget(m_composerPane);
        } else if (!selected) {
            m_detailStack->setCurrentWidget(m_detailPlaceholder);
        } else if (m_detailView) {
            // The idea is the same, so the existing view is updated in place, which keeps its
            // editor and the focus in it.
            m_detailView->setCapture(*selected);
            m_detailView->setContexts(m_store.contexts());
            m_detailView->setBusy(m_store.isQueueing());
            m_detailStack->setCurrentWidget(m_detailHost);
        } else {
            // The idea the view edits; it changes when the view follows a moved text.
            m_detailTarget = std::make_shared<QUuid>(selected->id);
            // The callbacks share this pointer instead of copying the id's value. When
            // selectionFollowing changes the target, edits, archiving and queueing from the same
            // view reach the new idea.
            const std::shared_ptr<const QUuid> id = m_detailTarget;
            CaptureDetailCallbacks callbacks;
            callbacks.onTextChange = [this, id](const QString &text, const QString &typedOver) {
                return m_state->changeText(*id, text, typedOver);
            };
            callbacks.onRouteChange = [this, id](const std::optional<QString> &source,
                                                 const std::optional<QString> &target) {
                return m_state->changeRoute(*id, source, target);
            };
            callbacks.onQueue = [this, id] { m_state->queueCapture(*id); };
            callbacks.onArchive = [this, id] { m_state->archiveCapture(*id); };
            callbacks.onRestore = [this, id] { m_state->restoreCapture(*id); };
            // Passes on the text that the view supplies, unlike the list's action, which looks the
            // stored text up by id.
            callbacks.onCopyAndOpenCodex = [this](const QString &text) {
                m_state->copyAndOpenCodexText(text);
            };
            m_detailView = new CaptureDetailView(*selected, m_store.contexts(), m_store.isQueueing(),
                                                 std::move(callbacks), m_detailHost);
            m_detailHost->layout()->addWidget(m_detailView);
            m_detailStack->setCurrentWidget(m_detailHost);
        }
    } while (m_detailAgain);
    // Reset before the focus is handed on, so a refresh set off by that move runs in full instead
    // of being put off to a loop that has ended.
    m_refreshingDetail = false;
    keepTypingAfter(focused);
}

void InboxView::focusComposer() {
    // The composer must be the current page of a pane on screen before it takes the focus. When
    // nothing has changed, arrangeBody returns early, so asking again costs little.
    refreshDetail();
    arrangeBody();
    m_composerEditor->setFocus(Qt::OtherFocusReason);
}

InboxView::HeldFocus InboxView::focusInBody() const {
    QWidget *focused = window()->focusWidget();
    // An earlier focus that found no place is still wanted as long as the focus rests where it
    // strayed to. Once the user has moved it, the new place counts instead.
    if (m_unplacedFocus.held && focused == m_strayFocus) {
        return m_unplacedFocus;
    }
    // A focus in the header or outside the body is not reported as held, so rearranging the panes
    // does not pull it into the body.
    if (!focused || !m_bodyHost->isAncestorOf(focused)) {
        return {};
    }
    HeldFocus::Kind kind = HeldFocus::Kind::other;
    auto *text = qobject_cast<QPlainTextEdit *>(focused);
    // The draft fields are tested first, because they are plain text editors too and would
    // otherwise count as ordinary typing. A read-only idea text is neither and stays `other`, like
    // a button.
    if (focused == m_composerEditor || focused == m_quickEditor || focused == m_emptyEditor) {
        kind = HeldFocus::Kind::draft;
    } else if (focused == m_captureList->listView()) {
        kind = HeldFocus::Kind::list;
    } else if (qobject_cast<QLineEdit *>(focused) || (text && !text->isReadOnly())) {
        kind = HeldFocus::Kind::typing;
    }
    return {true, focused, kind};
}

bool InboxView::focusList() {
    QListView *list = m_captureList->listView();
    // isVisibleTo asks whether the list would show if the inbox did, so the answer does not depend
    // on the window being on screen.
    if (!list->isVisibleTo(this)) {
        return false;
    }
    list->setFocus(Qt::OtherFocusReason);
    return true;
}

void InboxView::keepTypingAfter(const HeldFocus &before) {
    // A control that is still visible and enabled has kept the focus. One that is gone, hidden or
    // disabled needs a replacement.
    if (!before.held ||
        (before.control && before.control->isVisibleTo(this) && before.control->isEnabled())) {
        return;
    }
    QWidget *place = placeForFocus(before);
    if (!place) {
        // Nothing on screen takes it yet (the idea has gone, the list is not back): the next
        // change within this step places it, unless the focus has been moved meanwhile.
        m_unplacedFocus = before;
        m_strayFocus = window()->focusWidget();
        // The wait ends when the event loop turns, so a change that comes much later cannot pull
        // the focus away for the sake of a control long forgotten.
        QTimer::singleShot(0, this, [this] { m_unplacedFocus = {}; });
        return;
    }
    m_unplacedFocus = {};
    if (auto *text = qobject_cast<QPlainTextEdit *>(place); text && !text->isReadOnly()) {
        // Typing goes on after the words already there.
        text->moveCursor(QTextCursor::End);
    }
    place->setFocus(Qt::OtherFocusReason);
}

QWidget *InboxView::placeForFocus(const HeldFocus &before) const {
    // Null while no idea is open. The null then stands in the field lists below and is passed over
    // by the check in the loop.
    QPlainTextEdit *ideaText = m_detailView ? m_detailView->editor() : nullptr;
    const bool ideaShown = ideaText && ideaText->isVisibleTo(this);
    QListView *list = m_captureList->listView();
    // After a button the list takes the focus back, on the row now selected. Where the idea
    // covers the list (the list opened it, or the list is not back yet), the idea's text takes
    // it, also where that text is only read.
    if (before.kind == HeldFocus::Kind::other || before.kind == HeldFocus::Kind::list) {
        if (list->isVisibleTo(this)) {
            return list;
        }
        if (ideaShown) {
            return ideaText;
        }
    }
    // Hiding the focused control hands the focus to the next one in the chain, often a
    // header button where typing goes nowhere: it goes to the first field on screen instead,
    // a field of the draft first when the draft was being written.
    const QList<QWidget *> draftFields{m_composerEditor, m_quickEditor, m_emptyEditor};
    // The order is the preference. After a draft field, the other draft fields come before the
    // idea's text and the search field. After other typing, the idea's text and the search field
    // come before the quick and empty-state fields. Example: narrowing the window while writing in
    // the quick composer leads to the composer if it shows, else to the open idea.
    const QList<QWidget *> fields =
        before.kind == HeldFocus::Kind::draft
            ? draftFields + QList<QWidget *>{ideaText, m_searchField}
            : QList<QWidget *>{m_composerEditor, ideaText, m_searchField, m_quickEditor, m_emptyEditor};
    for (QWidget *field : fields) {
        auto *text = qobject_cast<QPlainTextEdit *>(field);
        // The loop passes over hidden, disabled and read-only fields, because typing would go
        // nowhere there.
        if (field && field->isVisibleTo(this) && field->isEnabled() && !(text && text->isReadOnly())) {
            return field;
        }
    }
    return nullptr;
}

void InboxView::goBack() {
    // Both values are read before backToList, which clears the selection and, through its signals,
    // puts the list in the detail's place.
    const std::optional<QUuid> left = m_state->selectedCaptureID();
    const bool focusHere = focusInBody().held;
    m_state->backToList();
    // The list comes back with the idea just left marked, and the keys go on from there.
    if (left) {
        m_captureList->setSelection(left);
    }
    // Only a focus that was in the body moves to the list, so going back with the focus in the
    // header leaves it there.
    if (focusHere) {
        focusList();
    }
}

void InboxView::saveDraftFrom(QPlainTextEdit *editor, QWidget *composer) {
    // Read before saving, as the save can switch panes and move the focus. The application's focus
    // widget is null while another program is in front, and then no focus is set.
    const QWidget *focused = QApplication::focusWidget();
    const bool typingHere = focused && composer->isAncestorOf(focused);
    m_state->saveDraft();
    // A save that did not come from typing in this composer leaves the focus where it is.
    if (!typingHere) {
        return;
    }
    // The save hides the composer or disables its button, and the focus would drop to the next
    // control in the chain (the saved idea's route picker), where typing goes nowhere. It goes
    // on where the words can: the composer when it stays, else the text of the idea just saved.
    if (editor->isVisible()) {
        editor->setFocus(Qt::OtherFocusReason);
    } else if (m_detailView && m_detailView->isVisible()) {
        QPlainTextEdit *text = m_detailView->editor();
        text->moveCursor(QTextCursor::End);
        text->setFocus(Qt::OtherFocusReason);
    }
}

// MARK: sidebar

QWidget *InboxView::buildSidebarPane() {
    auto *pane = new QWidget(this);
    fillWith(pane, BriskletDesktopTheme::canvas());
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = secondaryLabel(L10n::text(QStringLiteral("收件箱")), 11, pane);
    heading->setContentsMargins(12, 12, 12, 6);
    column->addWidget(heading);
    auto *scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the rows take the full width of the scroll area, so long titles are shortened instead
    // of scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    fillWith(content, BriskletDesktopTheme::canvas());
    m_sidebarRowsLayout = new QVBoxLayout(content);
    m_sidebarRowsLayout->setContentsMargins(6, 0, 6, 8);
    m_sidebarRowsLayout->setSpacing(2);
    m_sidebarRowsLayout->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return pane;
}

void InboxView::refreshSidebar() {
    if (!m_sidebarRowsLayout) {
        return;
    }
    const std::pair<QList<WorkContextItem>, RouteFilter> source{m_store.contexts(), m_state->sourceFilter()};
    // With the same contexts and source filter the rows would come out the same, and only the
    // count can differ. The count is updated in place, so a search or a status filter does not
    // replace the rows, and a row that has the focus keeps it.
    if (m_sidebarBuiltFrom == source && m_sidebarCount) {
        m_sidebarCount->setText(QString::number(m_state->visibleCaptures().size()));
        return;
    }
    m_sidebarBuiltFrom = source;
    // The old label goes with its row below; addRow sets this again for the row that shows a
    // count.
    m_sidebarCount = nullptr;
    while (m_sidebarRowsLayout->count() > 0) {
        QLayoutItem *item = m_sidebarRowsLayout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            // A click on a row sets the filter, which leads back here while that row is still
            // sending its signal. Deleting it at once would pull the sender away under its own
            // call.
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete the widget it
        // held.
        delete item;
    }
    m_sidebarRows.clear();
    QWidget *content = m_sidebarRowsLayout->parentWidget();
    const auto addRow = [&](const QString &title, std::optional<qsizetype> count, const RouteFilter &filter) {
        auto *row = new QPushButton(content);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // Makes the selected row recognisable without reading its style sheet.
        row->setProperty("filterSelected", m_state->sourceFilter() == filter);
        const bool selected = m_state->sourceFilter() == filter;
        row->setStyleSheet(
            QStringLiteral(
                "QPushButton { border: none; border-radius: 10px; padding: 5px 10px; text-align: left;"
                " background: %1; }")
                .arg(selected ? QStringLiteral("rgba(126,132,255,0.16)") : QStringLiteral("transparent")));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 5, 10, 5);
        rowLayout->setSpacing(6);
        // One line: a task title that keeps a line break ends in "…" there.
        auto *titleLabel = new ElidedLabel(row);
        titleLabel->setText(title);
        titleLabel->setFont(briskletSystemFont(12));
        // The label lies over the button, so it lets clicks through to it.
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(titleLabel, 1);
        // Only the "all ideas" row passes a count. It is the number of visible ideas, so with 12
        // ideas of which the filters leave 5, it reads 5.
        if (count) {
            auto *countLabel = secondaryLabel(QString::number(*count), 10, row);
            countLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(countLabel);
            m_sidebarCount = countLabel;
        }
        // The button has no text of its own to size itself by. The ten pixels are the row layout's
        // top and bottom margins of 5 each: a title 16 high makes a row of at least 26.
        row->setMinimumHeight(titleLabel->sizeHint().height() + 10);
        row->setAccessibleName(title);
        connect(row, &QPushButton::clicked, this, [this, filter] { m_state->setSourceFilter(filter); });
        m_sidebarRowsLayout->addWidget(row);
        m_sidebarRows.append(row);
    };
    addRow(L10n::text(QStringLiteral("全部想法")), m_state->visibleCaptures().size(), RouteFilter::all());
    auto *divider = line(content, false);
    divider->setContentsMargins(10, 6, 10, 6);
    m_sidebarRowsLayout->addWidget(divider);
    // One row for each context; a click sets it as the source filter, and the target filter stays
    // as it is.
    for (const WorkContextItem &context : m_store.contexts()) {
        addRow(context.title, std::nullopt, RouteFilter::thread(context.id));
    }
    m_sidebarRowsLayout->addStretch();
}

// MARK: compact back row and banner

QWidget *InboxView::buildBackRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    m_backButton = new QPushButton(row);
    setLiteralText(m_backButton, L10n::text(QStringLiteral("返回")));
    m_backButton->setIcon(inboxSymbol(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    m_backButton->setFlat(true);
    m_backButton->setFont(briskletSystemFont(12));
    connect(m_backButton, &QPushButton::clicked, this, &InboxView::goBack);
    layout->addWidget(m_backButton);
    // Belongs to the whole view, so Escape goes back wherever the focus is in the window. It stays
    // disabled until arrangeBody shows the back row, and leaves Escape to other uses the rest of
    // the time.
    m_backShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_backShortcut->setEnabled(false);
    connect(m_backShortcut, &QShortcut::activated, this, &InboxView::goBack);
    layout->addStretch();
    return row;
}

QWidget *InboxView::buildBanner() {
    m_banner = new QWidget(this);
    auto *column = new QVBoxLayout(m_banner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(line(m_banner, false));
    auto *row = new QWidget(m_banner);
    row->setFixedHeight(briskletScaled(30));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), 12, row, QStringLiteral("ⓘ")));
    m_bannerText = secondaryLabel(QString(), 11, row);
    layout->addWidget(m_bannerText);
    layout->addStretch();
    column->addWidget(row);
    // Hidden until refreshBanner finds a notification, so the body has the full height at first.
    m_banner->hide();
    return m_banner;
}

void InboxView::refreshBanner() {
    const auto &notification = m_store.notification();
    // Without a notification the banner is hidden and its text and accessible name are emptied, so
    // no old message is left behind to be read out.
    m_banner->setVisible(notification.has_value());
    m_bannerText->setText(notification ? L10n::text(notification->message) : QString());
    m_banner->setAccessibleName(m_bannerText->text());
}

bool InboxView::bannerVisible() const {
    return !m_banner->isHidden();
}

QString InboxView::bannerText() const {
    // Empty while the banner is hidden.
    return bannerVisible() ? m_bannerText->text() : QString();
}

// MARK: arrangement

void InboxView::arrangeBody() {
    // The same inputs as in InboxState::showsEmptyState, and here the width as well.
    InboxBodyInputs inputs;
    inputs.visibleCapturesEmpty = m_state->visibleCaptures().isEmpty();
    inputs.isComposing = m_presentation.isComposing();
    inputs.searchTextEmpty = m_store.searchText().isEmpty();
    inputs.statusFilterNone = !m_state->statusFilter();
    inputs.routeFiltersAll =
        m_state->sourceFilter() == RouteFilter::all() && m_state->targetFilter() == RouteFilter::all();
    // The thresholds are designed widths: compare them with the width at the designed text size.
    const int bodyWidth = m_bodyHost->width() > 0 && isVisible() ? m_bodyHost->width() : m_windowWidth;
    // Example: a body of 900 pixels at a text scale of 1.25 counts as 720 designed pixels, which
    // is below compactBodyBelow, although 900 is not.
    inputs.bodyWidth = qFloor(bodyWidth / briskletTextScale());
    // The last member says whether the compact body shows the detail in place of the list: while
    // composing or with an idea selected.
    const Arrangement wanted{chooseInboxBody(inputs), m_state->layout(),
                             m_presentation.isComposing() || m_state->selectedCaptureID().has_value()};
    // Many signals end here, most without changing the arrangement. Returning early leaves
    // layouts, dividers and focus untouched.
    if (m_arrangement == wanted) {
        return;
    }
    // Stored before the work begins, so a nested call that wants the same arrangement returns at
    // once instead of taking the layout apart again.
    m_arrangement = wanted;
    m_bodyKind = wanted.kind;
    // Taken before panes are hidden, because hiding the focused control moves the focus at once.
    const HeldFocus focused = focusInBody();
    // In the compact body a selected idea replaces the list. Moving the mark by keys must
    // therefore not select there, and the list waits for Return.
    const bool compactList = wanted.kind == InboxBodyKind::compact && !wanted.compactShowsDetail;
    // A row marked by keys in the compact list is the selection once the list opens ideas itself.
    const std::optional<QUuid> marked =
        m_captureList->opensOnReturn() && wanted.kind == InboxBodyKind::regular ? m_captureList->selection()
                                                                                : std::nullopt;
    // Set after `marked` has been read, which depends on the old value.
    m_captureList->setOpensOnReturn(compactList);
    m_backShortcut->setEnabled(wanted.kind == InboxBodyKind::compact && wanted.compactShowsDetail);

    // A widget can have only one layout, so the old one goes before a new one is installed.
    // Deleting it also deletes its nested layouts, but not the panes, which belong to the body
    // host.
    delete m_bodyHost->layout();
    // The dividers are made anew for each arrangement, unlike the panes.
    qDeleteAll(m_bodyDividers);
    m_bodyDividers.clear();
    const auto divider = [this](bool vertical) {
        QFrame *frame = line(m_bodyHost, vertical);
        m_bodyDividers.append(frame);
        return frame;
    };
    // Undoes the fixed width that the regular body gives the list. Without it the list would stay
    // that narrow when it fills the compact body alone.
    const auto freeWidth = [](QWidget *widget) {
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(QWIDGETSIZE_MAX);
    };
    QList<QWidget *> shown;
    switch (wanted.kind) {
    case InboxBodyKind::emptyState: {
        auto *layout = new QVBoxLayout(m_bodyHost);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_emptyState);
        shown = {m_emptyState};
        break;
    }
    case InboxBodyKind::compact: {
        auto *layout = new QVBoxLayout(m_bodyHost);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        freeWidth(m_listPane);
        if (!wanted.compactShowsDetail) {
            layout->addWidget(m_listPane);
            shown = {m_listPane};
        } else {
            layout->addWidget(m_backRow);
            layout->addWidget(divider(false));
            layout->addWidget(m_detailPane, 1);
            shown = {m_backRow, m_detailPane};
        }
        break;
    }
    case InboxBodyKind::regular: {
        // The list has a fixed width and the detail takes the rest. The width is a designed one:
        // 320 becomes 400 pixels at a text scale of 1.25.
        const auto listAndDetail = [&](QBoxLayout *row, int listWidth) {
            m_listPane->setFixedWidth(briskletScaled(listWidth));
            row->addWidget(m_listPane);
            row->addWidget(divider(true));
            row->addWidget(m_detailPane, 1);
        };
        if (wanted.layout == InboxLayout::sidebar) {
            auto *row = new QHBoxLayout(m_bodyHost);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            m_sidebarPane->setFixedWidth(briskletScaled(200));
            row->addWidget(m_sidebarPane);
            row->addWidget(divider(true));
            // The list is narrower here than in the other two layouts, as the sidebar already
            // takes 200 of the width.
            listAndDetail(row, 300);
            shown = {m_sidebarPane, m_listPane, m_detailPane};
        } else if (wanted.layout == InboxLayout::bottom) {
            auto *column = new QVBoxLayout(m_bodyHost);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            // Made without a parent; the column adopts it in addLayout below, so list and detail
            // share the height above the quick composer.
            auto *row = new QHBoxLayout();
            row->setSpacing(0);
            listAndDetail(row, 320);
            column->addLayout(row, 1);
            column->addWidget(divider(false));
            column->addWidget(m_quickComposer);
            shown = {m_listPane, m_detailPane, m_quickComposer};
        } else {
            auto *row = new QHBoxLayout(m_bodyHost);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            listAndDetail(row, 320);
            shown = {m_listPane, m_detailPane};
        }
        break;
    }
    }
    // Only the panes that leave are hidden: a pane hidden for a moment would lose its focus.
    for (QWidget *pane :
         {m_listPane, m_detailPane, m_quickComposer, m_emptyState, m_sidebarPane, m_backRow}) {
        if (!shown.contains(pane)) {
            pane->hide();
        }
    }
    for (QWidget *widget : shown) {
        widget->show();
    }
    // Only now are the panes in their final state, and keepTypingAfter judges by what is visible.
    keepTypingAfter(focused);
    // Selected last: the signals lead back into arrangeBody, which has to find this arrangement
    // finished and the list already switched out of its compact behaviour.
    if (marked) {
        m_state->setSelectedCaptureID(marked);
    }
}

void InboxView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Stored for arrangeBody, which goes by this width until the view is visible and its body host
    // has a width of its own.
    m_windowWidth = event->size().width();
    // Example: 760 pixels at a text scale of 1.25 are 608 designed pixels, below 620, so the
    // narrow header shows.
    const bool narrow = usesNarrowHeader(qFloor(m_windowWidth / briskletTextScale()));
    m_narrowHeader->setVisible(narrow);
    m_regularHeader->setVisible(!narrow);
    arrangeBody();
}

void InboxView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // First, because going on screen reloads the stored preferences, and refreshHeader then reads
    // the remote setting and the code from them.
    m_state->setOnScreen(true);
    refreshHeader();
    // From here on the body host's real width counts, no longer the window width noted by
    // resizeEvent, so the choice of body is made again.
    arrangeBody();
    // The inbox opens ready for typing when it is composing; otherwise the focus is left alone.
    if (m_presentation.isComposing()) {
        m_composerEditor->setFocus(Qt::OtherFocusReason);
    }
}

void InboxView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Stops the usage timer. A read already under way finishes but schedules no further one.
    m_state->setOnScreen(false);
}

void InboxView::showRemoteStatus() {
    // A second click while the sheet is open does not put another on top of it.
    if (m_remoteStatusSheet) {
        return;
    }
    // Each presentation starts afresh, with the code stored now.
    const QString code = UserDefaults::standard().string(pairingCodeKey).value_or(QString());
    m_remoteStatusSheet = new RemoteStatusSheet(code, this);
    // open() returns at once, so nobody here waits to delete the sheet; it deletes itself when it
    // closes.
    m_remoteStatusSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_remoteStatusSheet->open();
}
