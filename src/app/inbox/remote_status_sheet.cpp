/*
 * Shows a pairing code, the approvals waiting at the bridge and recent sessions in a scrolling
 * dialog, and sends the user's answers back to the bridge. The fixed widgets are built once; the
 * rows are thrown away and rebuilt from the member state on each render(). The first show and the
 * refresh button start a coroutine that asks the bridge, then reads the sessions on another
 * thread, and renders before and after. Since the sheet can be destroyed during any wait, each
 * coroutine checks a guarded pointer before it touches members again.
 */
#include "inbox/remote_status_sheet.h"

#include "agents/agent_work.h"
#include "design/brisklet_fonts.h"
#include "design/button_text.h"
#include "design/elided_label.h"
#include "design/relative_date_text.h"
#include "design/window_room.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/inbox_symbols.h"
#include "l10n/l10n.h"
#include "platform/app_paths.h"

#include <QCoroFuture>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Used twice: as the limit given to the session reader and as the cap on the rows drawn.
constexpr int shownSessions = 8;

QFont styled(BriskletTextStyle style, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
    QFont font = briskletFont(style);
    setBriskletWeight(font, weight);
    if (monospaced) {
        // The style hint steers font matching to another fixed-width face where no family of this
        // name exists.
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

// The label is created without a parent; the layout it is added to gives it one and with that an
// owner.
QLabel *label(const QString &text, const QFont &font, std::optional<QColor> color = std::nullopt) {
    auto *shown = new QLabel(text);
    shown->setFont(font);
    if (color) {
        // HexArgb writes #AARRGGBB, so a translucent colour keeps its alpha in the style sheet.
        shown->setStyleSheet(QStringLiteral("color: %1;").arg(color->name(QColor::HexArgb)));
    }
    return shown;
}

QColor secondary() {
    return inboxSecondaryColor();
}

QColor tertiary() {
    QColor color = inboxSecondaryColor();
    // Scales the alpha the secondary colour already has instead of replacing it: 0.5 becomes 0.3,
    // and an opaque colour becomes 0.6.
    color.setAlphaF(color.alphaF() * 0.6);
    return color;
}

// Returns bare declarations. Callers wrap them in an object-name selector, so that the background
// and rounding stay on the card or row and do not spread to its child widgets. The opacity
// replaces any alpha the fill had.
QString backgroundStyle(const QColor &fill, double opacity, int radius) {
    QColor color = fill;
    color.setAlphaF(opacity);
    return QStringLiteral("background: %1; border-radius: %2px;")
        .arg(color.name(QColor::HexArgb))
        .arg(radius);
}

// Shown at once, also inside a sheet already on screen (a layout would show it only later).
void add(QVBoxLayout *layout, QWidget *widget) {
    // The layout must take the widget first: show() on a widget without a parent would open it as
    // a window of its own.
    layout->addWidget(widget);
    widget->show();
}

void clear(QVBoxLayout *layout) {
    // Taking index 0 repeatedly empties the layout, as the remaining items move up. A layout item
    // does not own its widget, so the widget and the item are disposed of separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once; deleted once the events that may point at it are done.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// Runs one refresh on a sheet that may be closed before the bridge answers.
QCoro::Task<void> refreshSheet(QPointer<RemoteStatusSheet> sheet) {
    // The guarded pointer is copied into the coroutine's frame. QCoro starts a task at once and
    // lets it run on when the returned task is dropped, which is how the callers here use it.
    if (sheet) {
        co_await sheet->refresh();
    }
}

// The approval and the decision are taken by value, so they stay valid after the row whose button
// started this has been cleared away.
QCoro::Task<void> decideOnSheet(QPointer<RemoteStatusSheet> sheet, ZornRemoteApproval approval,
                                QString decision) {
    if (sheet) {
        co_await sheet->decide(std::move(approval), std::move(decision));
    }
}

} // namespace

// Uses the bridge's default configuration and the sessions under the home directory; the other
// constructor accepts both from the caller.
RemoteStatusSheet::RemoteStatusSheet(const QString &pairingCode, QWidget *parent)
    : RemoteStatusSheet(pairingCode, ZornBridgeClient::defaultConfiguration(),
                        ZornSessionReader::inHome(AppPaths::home()), parent) {}

RemoteStatusSheet::RemoteStatusSheet(const QString &pairingCode,
                                     const ZornBridgeClient::Configuration &bridge,
                                     const ZornSessionReader &sessionsReader, QWidget *parent)
    : QDialog(parent)
    , m_pairingCode(pairingCode)
    , m_bridge(std::make_shared<ZornBridgeClient>(bridge))
    , m_sessionsReader(sessionsReader) {
    // build() has to run first: render() fills the layouts and the error label that it creates.
    build();
    render();
}

RemoteStatusSheet::~RemoteStatusSheet() = default;

// The language is read at each call. Texts set in build() keep the language they were made in,
// while rows follow it at the next render.
QString RemoteStatusSheet::choose(const char *chinese, const char *english) {
    return QString::fromUtf8(L10n::language() == AppLanguage::mandarin ? chinese : english);
}

void RemoteStatusSheet::build() {
    setWindowTitle(choose("远程与 Zorn", "Remote & Zorn"));
    setMinimumSize(fittedWindowSize(briskletScaled(QSize(560, 520))));
    // Blocks input to the parent window while the sheet is open, but not to the application's
    // unrelated windows.
    setWindowModality(Qt::WindowModal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    m_closeButton = new QPushButton(this);
    setLiteralText(m_closeButton, L10n::text(QStringLiteral("关闭")));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    m_refreshButton = new QPushButton(this);
    m_refreshButton->setIcon(inboxSymbol(QStringLiteral("arrow.clockwise")));
    // The button shows an icon alone, so assistive tools get its name from here.
    m_refreshButton->setAccessibleName(choose("刷新", "Refresh"));
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { refreshSheet(this); });
    toolbar->addWidget(m_closeButton);
    toolbar->addStretch();
    toolbar->addWidget(m_refreshButton);
    root->addLayout(toolbar);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, which the word-wrapped labels need in order to
    // break their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar only when the approvals and sessions outgrow the sheet.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    // The name serves both the style selector below and the lookup in shownTexts(); a rename must
    // change all three places.
    content->setObjectName(QStringLiteral("remoteStatusContent"));
    content->setStyleSheet(QStringLiteral("#remoteStatusContent { background: %1; }")
                               .arg(BriskletDesktopTheme::canvas().name()));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // Pairing card.
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("pairingCard"));
    card->setStyleSheet(
        QStringLiteral("#pairingCard { %1 }").arg(backgroundStyle(BriskletDesktopTheme::card(), 0.65, 14)));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(14);
    auto *icon = new QLabel;
    icon->setPixmap(
        inboxSymbol(QStringLiteral("macbook.and.iphone"), BriskletDesktopTheme::mint()).pixmap(28, 28));
    cardRow->addWidget(icon);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(4);
    labels->addWidget(
        label(choose("同一 Wi-Fi 远程", "Same-Wi-Fi remote"), styled(BriskletTextStyle::headline)));
    labels->addWidget(label(choose("iPhone 配对码", "iPhone pairing code"),
                            styled(BriskletTextStyle::caption), secondary()));
    cardRow->addLayout(labels);
    cardRow->addStretch();
    auto *code = label(m_pairingCode, styled(BriskletTextStyle::title3, QFont::DemiBold, true),
                       BriskletDesktopTheme::accent());
    code->setObjectName(QStringLiteral("pairingCode"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardRow->addWidget(code);
    column->addWidget(card);

    auto *approvals = new QGroupBox(choose("Zorn 待审批", "Zorn approvals"));
    // Kept as a member because renderApprovals() empties and refills it; the group box around it
    // stays.
    m_approvalsLayout = new QVBoxLayout(approvals);
    m_approvalsLayout->setSpacing(12);
    column->addWidget(approvals);

    auto *sessions = new QGroupBox(choose("Zorn 会话", "Zorn sessions"));
    m_sessionsLayout = new QVBoxLayout(sessions);
    m_sessionsLayout->setSpacing(8);
    column->addWidget(sessions);

    m_errorLabel = label(QString(), styled(BriskletTextStyle::footnote), QColor(0xFF, 0x9F, 0x0A));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto *footer = new QHBoxLayout;
    auto *footerText = label(choose("iPhone 与 Mac 连接后，Zorn 审批也会出现在手机 Agents 页。",
                                    "Once paired, Zorn approvals also appear in Brisklet on iPhone."),
                             styled(BriskletTextStyle::footnote), secondary());
    footerText->setObjectName(QStringLiteral("remoteStatusFooter"));
    footerText->setWordWrap(true);
    // The text takes the row's width; the stretch only matters when it is shorter.
    footer->addWidget(footerText, 1);
    footer->addStretch();
    column->addLayout(footer);
    column->addStretch();

    // Set after the content has its layout; QScrollArea does not show a widget whose layout is
    // added later. The scroll area owns the content from here on.
    scroll->setWidget(content);
    root->addWidget(scroll);
}

void RemoteStatusSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Show events also come when the sheet is shown again, so the flag limits the automatic
    // refresh to the first one. Later refreshes come from the button.
    if (!m_refreshedOnShow) {
        m_refreshedOnShow = true;
        refreshSheet(this);
    }
}

QCoro::Task<void> RemoteStatusSheet::refresh() {
    QPointer<RemoteStatusSheet> self(this);
    // This copy keeps the client alive until its answer arrives, even if the sheet and its own
    // pointer are gone by then.
    const std::shared_ptr<ZornBridgeClient> bridge = m_bridge;
    m_loading = true;
    // Rendered before the first wait, so the progress bar replaces the approvals while the bridge
    // is being asked.
    render();
    m_bridgeInstalled = bridge->isConfigured();
    // Asked whatever the check found: a missing bridge then says so in the error line.
    const auto pending = co_await bridge->pending();
    // After a wait the sheet may have been deleted; the locals are still valid, but the members
    // are not.
    if (!self) {
        co_return;
    }
    if (pending) {
        m_approvals = *pending;
    } else {
        // A failed request also drops the earlier approvals, so no buttons remain for requests the
        // bridge did not confirm.
        m_approvals.clear();
        m_error = pending.error().description();
    }
    // The host's files are read on the agents' threads, as the agents window does:
    // a slow or odd file there must not hold the window.
    auto listing = AgentWork::run([reader = m_sessionsReader] { return reader.sessions(shownSessions); });
    // The job works on its own copy of the reader, so the other thread never touches the sheet.
    QList<ZornSessionSnapshot> sessions = co_await listing;
    if (!self) {
        co_return;
    }
    m_sessions = std::move(sessions);
    // Cleared only after both answers: approvals that arrived early stay behind the progress bar
    // until the sessions have been read too.
    m_loading = false;
    ++m_refreshesFinished;
    render();
}

QCoro::Task<void> RemoteStatusSheet::decide(ZornRemoteApproval approval, QString decision) {
    QPointer<RemoteStatusSheet> self(this);
    const std::shared_ptr<ZornBridgeClient> bridge = m_bridge;
    const auto decided = co_await bridge->decide(approval.id, decision);
    if (!self) {
        co_return;
    }
    // Matched by id because a refresh may have replaced the list during the wait, which would make
    // a position or reference stale. If the bridge returns an error, the approval stays in the
    // list and can be answered again.
    if (decided) {
        m_approvals.removeIf(
            [&approval](const ZornRemoteApproval &shown) { return shown.id == approval.id; });
    } else {
        m_error = decided.error().description();
    }
    render();
}

// Redraws everything from the members, so callers change the state first and then call this.
void RemoteStatusSheet::render() {
    renderApprovals();
    renderSessions();
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

// The cases are tested in order: loading hides everything else, then come the approvals, then the
// empty note. What is left is a bridge that is not configured, and that notice wins even if the
// list holds entries.
void RemoteStatusSheet::renderApprovals() {
    clear(m_approvalsLayout);
    if (m_loading) {
        auto *progress = new QProgressBar;
        // Equal bounds of zero turn the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        add(m_approvalsLayout, progress);
        return;
    }
    if (m_bridgeInstalled && !m_approvals.isEmpty()) {
        for (const ZornRemoteApproval &approval : m_approvals) {
            add(m_approvalsLayout, approvalRow(approval));
        }
        return;
    }
    if (m_bridgeInstalled) {
        add(m_approvalsLayout, label(choose("没有待审批请求。", "No pending Zorn approvals."),
                                     styled(BriskletTextStyle::footnote), secondary()));
        return;
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel;
    icon->setPixmap(inboxSymbol(QStringLiteral("exclamationmark.triangle"), secondary()).pixmap(14, 14));
    layout->addWidget(icon);
    layout->addWidget(label(choose("Zorn 插件未安装", "Zorn bridge plugin not installed"),
                            styled(BriskletTextStyle::footnote), secondary()));
    layout->addStretch();
    add(m_approvalsLayout, row);
}

// The row comes back without a parent; add() places it in the approvals layout.
QWidget *RemoteStatusSheet::approvalRow(const ZornRemoteApproval &approval) {
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("approvalRow"));
    row->setStyleSheet(
        QStringLiteral("#approvalRow { %1 }").arg(backgroundStyle(BriskletDesktopTheme::canvas(), 0.5, 10)));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(label(approval.title(), styled(BriskletTextStyle::subheadline, QFont::DemiBold)));
    // The tool name is optional, and without one the row has no second line.
    if (approval.toolName) {
        layout->addWidget(
            label(*approval.toolName, styled(BriskletTextStyle::caption, QFont::Normal, true), secondary()));
    }
    auto *buttons = new QHBoxLayout;
    auto *reject = new QPushButton;
    setLiteralText(reject, choose("拒绝", "Reject"));
    reject->setObjectName(QStringLiteral("rejectButton"));
    auto *allow = new QPushButton;
    setLiteralText(allow, choose("允许一次", "Allow once"));
    allow->setObjectName(QStringLiteral("allowOnceButton"));
    allow->setDefault(false);
    QPalette tinted = allow->palette();
    tinted.setColor(QPalette::Button, BriskletDesktopTheme::accent());
    tinted.setColor(QPalette::ButtonText, QColor(0x0A, 0x0A, 0x12));
    allow->setPalette(tinted);
    // Each handler keeps its own copy of the approval, because the parameter refers to a list
    // element that the next refresh can replace. The decision strings go to the bridge unchanged
    // and must not be translated like the button labels.
    connect(reject, &QPushButton::clicked, this,
            [this, approval] { decideOnSheet(this, approval, QStringLiteral("rejected")); });
    connect(allow, &QPushButton::clicked, this,
            [this, approval] { decideOnSheet(this, approval, QStringLiteral("allowed-once")); });
    buttons->addWidget(reject);
    buttons->addWidget(allow);
    buttons->addStretch();
    layout->addLayout(buttons);
    return row;
}

void RemoteStatusSheet::renderSessions() {
    clear(m_sessionsLayout);
    if (m_sessions.isEmpty()) {
        add(m_sessionsLayout, label(choose("没有找到 Zorn 会话。", "No Zorn sessions found."),
                                    styled(BriskletTextStyle::footnote), secondary()));
        return;
    }
    // mid() tolerates a short list: 3 sessions give 3 rows, 12 give the first 8. The cap therefore
    // holds whatever number the reader returned.
    for (const ZornSessionSnapshot &session : m_sessions.mid(0, shownSessions)) {
        add(m_sessionsLayout, sessionRow(session));
    }
}

QWidget *RemoteStatusSheet::sessionRow(const ZornSessionSnapshot &session) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line: a title that keeps a prompt's line break ends in "…" there.
    auto *title = new ElidedLabel;
    title->setText(session.title);
    title->setFont(styled(BriskletTextStyle::subheadline, QFont::DemiBold));
    texts->addWidget(title);
    texts->addWidget(label(session.projectDirectory, styled(BriskletTextStyle::caption), secondary()));
    layout->addLayout(texts);
    layout->addStretch();
    // Worked out when the row is built, so the wording does not advance while the sheet stays
    // open; the next render brings it up to date.
    layout->addWidget(
        label(relativeDateText(session.updatedAt, QDateTime::currentDateTimeUtc(), L10n::language()),
              styled(BriskletTextStyle::caption2), tertiary()));
    return row;
}

// Collects texts from the scrolled content alone, which leaves out the toolbar's close and refresh
// buttons.
QStringList RemoteStatusSheet::shownTexts() const {
    QStringList texts;
    const QWidget *content = findChild<QWidget *>(QStringLiteral("remoteStatusContent"));
    if (!content) {
        return texts;
    }
    // The search goes through all levels below the content. Rows removed by clear() are already
    // detached from the tree, so they are not found even while their deletion is pending.
    for (const QWidget *widget : content->findChildren<QWidget *>()) {
        // Visibility is judged relative to the content, so the result is the same before the sheet
        // itself is on screen; a hidden error label is skipped.
        if (!widget->isVisibleTo(content)) {
            continue;
        }
        // Labels that carry just an icon have an empty text and add nothing.
        if (const auto *shown = qobject_cast<const QLabel *>(widget); shown && !shown->text().isEmpty()) {
            texts.append(shown->text());
        } else if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
            texts.append(shownText(button));
        } else if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
            texts.append(group->title());
        }
    }
    return texts;
}
