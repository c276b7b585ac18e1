/*
 * Builds the first-run window, a fixed-size view with one step in a scroll area above a footer of
 * dots and buttons. The current step, the agents found and the selected agent are the state;
 * render() throws away the step's widgets and the footer buttons and builds them again from that
 * state, so code that changes it calls render() afterwards. Showing the view starts a background
 * scan for agents whose result comes back through a watcher. Leaving the last step stores the
 * choices and then calls the owner's callback.
 */
#include "firstrun/first_run_view.h"

#include "design/button_text.h"
#include "firstrun/first_run_step.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/focus_ring.h"
#include "design/shortcut_glyphs.h"
#include "design/symbol_icon.h"
#include "design/window_room.h"
#include "l10n/l10n.h"
#include "platform/user_defaults.h"
#include "platform/user_notifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Keys in UserDefaults: finish() writes the first two, while the pairing code is only read here.
const QString defaultAgentKey = QStringLiteral("Brisklet.defaultAgentID");
const QString firstRunCompletedKey = QStringLiteral("Brisklet.firstRunCompleted");
const QString pairingCodeKey = QStringLiteral("Brisklet.remotePairingCode");

QString hex(QLatin1String token) {
    return QString(token);
}

QFont sizedFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
    QFont font = briskletSystemFont(pixelSize, weight);
    if (monospaced) {
        // The generic family is asked for first; the style hint steers font matching to a
        // monospaced font if that name is not found.
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

// The label has no parent yet; the layout it is added to gives it one, and with it an owner. The
// same holds for the other helpers that return widgets.
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight = QFont::Normal,
              bool secondary = false) {
    auto *result = new QLabel(text);
    result->setTextFormat(Qt::PlainText); // a version line or a path is never markup
    result->setFont(sizedFont(pixelSize, weight));
    if (secondary) {
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
        result->setPalette(palette);
    }
    return result;
}

QFrame *divider() {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.07); border: none;"));
    return line;
}

// Rounded card with the control background and the border token.
QFrame *card() {
    auto *frame = new QFrame;
    // The style rule below is tied to this name. A plain QFrame rule would also reach the card's
    // children, and since QLabel is a QFrame, each label inside would get the border and
    // background.
    frame->setObjectName(QStringLiteral("firstRunCard"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#firstRunCard { background: palette(base); border: 1px solid %1;"
                       " border-radius: 14px; }")
            .arg(hex(BriskletTokens::airyDark.border)));
    auto *layout = new QVBoxLayout(frame);
    // No margins or spacing, so that rows meet and their dividers run across the whole card.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return frame;
}

// Puts a title on the left and the given control on the right, and closes with a divider. The row
// takes over the control through its layout.
QWidget *row(const QString &title, QWidget *content) {
    auto *wrapper = new QWidget;
    auto *column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QWidget;
    // Scaled like the font, so larger desktop text is not cut off.
    line->setFixedHeight(briskletScaled(38));
    auto *rowLayout = new QHBoxLayout(line);
    rowLayout->setContentsMargins(12, 0, 12, 0);
    rowLayout->addWidget(label(title, 12));
    rowLayout->addStretch(1);
    rowLayout->addWidget(content);
    column->addWidget(line);
    column->addWidget(divider());
    return wrapper;
}

// The object name is more than a label for style sheets: render() uses it to return the keyboard
// focus to the rebuilt button.
QPushButton *prominentButton(const QString &title, const QString &objectName) {
    auto *button = new QPushButton;
    setLiteralText(button, title);
    button->setObjectName(objectName);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 5px; padding: 3px 10px; }")
                              .arg(hex(BriskletTokens::airyDark.accent)));
    return button;
}

QPushButton *plainButton(const QString &title, const QString &objectName) {
    auto *button = new QPushButton;
    setLiteralText(button, title);
    button->setObjectName(objectName);
    return button;
}

// The row of step dots; the current step's dot is the accent colour.
class StepDots : public QWidget {
public:
    // Keeps a pointer to the view's step rather than a copy, so a repaint is enough to show a new
    // step. The number pointed to has to live as long as this widget can paint.
    explicit StepDots(const int *step, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_step(step) {
        setObjectName(QStringLiteral("firstRunStepDots"));
        // Each dot takes 5 pixels and a gap of 5, and the last gap is dropped: three steps need 3
        // * 10 - 5 = 25.
        setFixedSize(FirstRunView::totalSteps * 10 - 5, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < FirstRunView::totalSteps; ++i) {
            QColor color(
                hex(i == *m_step ? BriskletTokens::airyDark.accent : BriskletTokens::airyDark.textTertiary));
            if (i != *m_step) {
                // The other dots are drawn at half strength on top of their dimmer colour.
                color.setAlphaF(0.5);
            }
            painter.setBrush(color);
            painter.drawEllipse(QRectF(i * 10, 0, 5, 5));
        }
    }

private:
    const int *m_step;
};

void askForNotificationPermission() {
    // The answer changes nothing here; the request only lets the desktop ask once.
    [](UserNotifier *notifier) -> QCoro::Task<> {
        // The notifier comes in as a parameter, not a capture: the coroutine keeps its parameters
        // across the wait, whereas captures would vanish with the temporary lambda. The task is
        // not awaited, so the caller goes on at once.
        co_await notifier->requestAuthorization();
    }(&UserNotifier::standard());
}

} // namespace

// An explicit step wins over the command line and is used as given; only the command-line value is
// clamped. The members that render() fills, namely the step column, the dots and the footer's
// button layout, must exist before it is called at the end.
FirstRunView::FirstRunView(std::function<void()> onFinish, std::optional<int> initialStep, QWidget *parent)
    : QWidget(parent)
    , m_onFinish(std::move(onFinish))
    , m_requestNotificationPermission(askForNotificationPermission)
    , m_step(initialStep.value_or(firstRunInitialStep(QCoreApplication::arguments()))) {
    // Grows with the desktop's text so that every step still fits, up to what the screen holds;
    // beyond that the step scrolls above the footer.
    setFixedSize(fittedWindowSize(briskletScaled(QSize(680, 400))));
    setAutoFillBackground(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *stepScroll = new QScrollArea;
    stepScroll->setObjectName(QStringLiteral("firstRunStepArea"));
    // The content widget stretches to the visible area when there is room, which is what lets the
    // step be centred vertically; scroll bars appear only when the step needs more.
    stepScroll->setWidgetResizable(true);
    stepScroll->setFrameShape(QFrame::NoFrame);
    // The step's controls take the focus, not the area around them.
    stepScroll->setFocusPolicy(Qt::NoFocus);
    auto *stepArea = new QWidget;
    auto *stepAreaLayout = new QHBoxLayout(stepArea);
    stepAreaLayout->setContentsMargins(40, 0, 40, 0);
    auto *column = new QWidget;
    column->setFixedWidth(briskletScaled(520)); // centred in the 600 left between the paddings
    m_stepColumn = new QVBoxLayout(column);
    m_stepColumn->setContentsMargins(0, 0, 0, 0);
    // Two equal stretches hold the step in the middle. render() inserts the content at index 1,
    // between them, and relies on this arrangement.
    m_stepColumn->addStretch(1);
    m_stepColumn->addStretch(1);
    stepAreaLayout->addWidget(column, 1, Qt::AlignHCenter);
    stepScroll->setWidget(stepArea);
    root->addWidget(stepScroll, 1);

    root->addWidget(divider());
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("firstRunFooter"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(28, 16, 28, 16);
    footerLayout->setSpacing(10);
    // Shares the view's step by address; see StepDots.
    m_dots = new StepDots(&m_step);
    footerLayout->addWidget(m_dots);
    footerLayout->addStretch(1);
    // The buttons have a layout of their own, so that rebuilding them leaves the dots and the
    // stretch alone.
    m_footerButtons = new QHBoxLayout;
    m_footerButtons->setSpacing(10);
    footerLayout->addLayout(m_footerButtons);
    root->addWidget(footer);

    render();
    FocusRing::attach(this);
}

FirstRunView::~FirstRunView() = default;

// Returns copies of the agents that can chat, in the order the scan gave them; the first one
// becomes the preselection.
std::vector<AgentRecord> FirstRunView::drivable() const {
    std::vector<AgentRecord> result;
    for (const AgentRecord &agent : m_agents) {
        if (agent.hasCapability(AgentRecord::Capability::chat)) {
            result.push_back(agent);
        }
    }
    return result;
}

// On the last step there is nothing to move on to, so advancing means finishing.
void FirstRunView::advance() {
    if (m_step < totalSteps - 1) {
        ++m_step;
        render();
    } else {
        finish();
    }
}

void FirstRunView::finish() {
    // Without a selection the stored default agent is left as it was.
    if (m_selectedAgentID) {
        UserDefaults::standard().setValue(defaultAgentKey, *m_selectedAgentID);
    }
    UserDefaults::standard().setValue(firstRunCompletedKey, true);
    // Called after both values are stored, so the callback already finds them. It may be empty.
    if (m_onFinish) {
        m_onFinish();
    }
}

// Accepts only an agent that is currently on offer; an unknown id changes nothing and does not
// redraw.
void FirstRunView::selectAgent(const QString &id) {
    for (const AgentRecord &agent : drivable()) {
        if (agent.id == id) {
            m_selectedAgentID = id;
            render();
            return;
        }
    }
}

// Replaces the request made by the "allow" button. An empty function is accepted and makes that
// button do nothing.
void FirstRunView::setNotificationPermissionRequest(std::function<void()> request) {
    m_requestNotificationPermission = std::move(request);
}

void FirstRunView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A scan starts only if no agents are known and none is running. A scan that found nothing is
    // therefore repeated the next time the view is shown.
    if (m_agents.empty() && !m_scanning) {
        // Discovery starts programs and waits for them: never on the interface's thread.
        m_scanning = true;
        auto *watcher = new QFutureWatcher<std::vector<AgentRecord>>(this);
        // The watcher lives on the interface's thread, so this runs there and may touch widgets.
        // With the view as context, it is not called once the view is gone.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            m_scanning = false;
            // Tells "found nothing" from "still looking", which buildAgentChoice() shows
            // differently.
            m_agentsScanned = true;
            m_agents = watcher->result();
            watcher->deleteLater();
            // Preselects the first usable agent, but does not override a selection that is already
            // there.
            if (!m_selectedAgentID) {
                const auto offered = drivable();
                if (!offered.empty()) {
                    m_selectedAgentID = offered.front().id;
                }
            }
            render();
        });
        // Set after connecting, so that even a scan that ends at once is noticed. The lambda
        // captures nothing, so a scan that outlives the view does not reach into it.
        watcher->setFuture(QtConcurrent::run([] { return AgentDiscovery::scan(1.5); }));
    }
    render();
}

void FirstRunView::render() {
    // The controls are built anew; one that had the keyboard focus hands it to its successor
    // of the same name, else to the step's main button, rather than dropping it.
    const QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    // Copied now, because the focused control is about to be replaced.
    const QString focusedName = hadFocus ? focused->objectName() : QString();
    if (m_stepContent) {
        // Detached first: render() may run inside a click handler of a button it replaces.
        m_stepColumn->removeWidget(m_stepContent);
        m_stepContent->hide();
        // Without a parent the old control can no longer be found by findChild() below, which must
        // return the new one of the same name. Deletion waits for the event loop, so a running
        // click handler keeps its button.
        m_stepContent->setParent(nullptr);
        m_stepContent->deleteLater();
    }
    switch (m_step) {
    case 0:
        m_stepContent = buildWelcome();
        break;
    case 1:
        m_stepContent = buildPairing();
        break;
    default:
        m_stepContent = buildAgentChoice();
        break;
    }
    // Index 1 is the place between the two stretches, free again after the removal above.
    m_stepColumn->insertWidget(1, m_stepContent);
    // The dots are not rebuilt; a repaint reads the new step.
    m_dots->update();
    buildFooterButtons();
    if (hadFocus) {
        // Shown now rather than on the layout's next turn: a hidden control cannot take the focus.
        m_stepContent->show();
        for (int i = 0; i < m_footerButtons->count(); ++i) {
            if (QWidget *button = m_footerButtons->itemAt(i)->widget()) {
                button->show();
            }
        }
        // After a click on an agent row the same row exists again and keeps the focus. After
        // "continue" that name is gone, and the fallback below applies.
        QWidget *again = focusedName.isEmpty() ? nullptr : findChild<QWidget *>(focusedName);
        if (!again && m_footerButtons->count() > 0) {
            // The footer's last button is its main one, an order buildFooterButtons() keeps.
            again = m_footerButtons->itemAt(m_footerButtons->count() - 1)->widget();
        }
        if (again) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Builds the first step: a painted mark beside the titles, then a card with the global shortcut
// and the notification request.
QWidget *FirstRunView::buildWelcome() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("firstRunWelcome"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto *mark = new QLabel;
    // Sized in device pixels but drawn in logical ones: at ratio 2 the image is 88 pixels wide
    // while the painter still works with 44.
    QPixmap markImage(44 * devicePixelRatioF(), 44 * devicePixelRatioF());
    markImage.setDevicePixelRatio(devicePixelRatioF());
    markImage.fill(Qt::transparent);
    {
        QPainter painter(&markImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor halo(hex(BriskletTokens::airyDark.success));
        halo.setAlphaF(0.25);
        painter.setBrush(halo);
        painter.drawEllipse(QRectF(0, 0, 44, 44));
        painter.setBrush(QColor(hex(BriskletTokens::airyDark.success)));
        // The solid disc is centred in the halo: (44 - 22) / 2 = 11 on each side.
        painter.drawEllipse(QRectF(11, 11, 22, 22));
    }
    mark->setPixmap(markImage);
    mark->setFixedSize(44, 44);
    heading->addWidget(mark);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(L10n::text(QStringLiteral("Brisklet 住在菜单栏")), 20, QFont::DemiBold));
    titles->addWidget(
        label(L10n::text(QStringLiteral("随手记一句，投给你的 coding agent。")), 12, QFont::Normal, true));
    heading->addLayout(titles);
    heading->addStretch(1);
    layout->addLayout(heading);

    QFrame *welcomeCard = card();
    // Comes out as "Ctrl+Alt+Space".
    auto *shortcut = new QLabel(linuxShortcutGlyphs(QString::fromUtf8("⌃⌥Space")));
    shortcut->setFont(sizedFont(11, QFont::Normal, true));
    shortcut->setStyleSheet(QStringLiteral("color: %1;").arg(briskletSecondaryTextColor().name()));
    welcomeCard->layout()->addWidget(row(L10n::text(QStringLiteral("全局快捷键")), shortcut));
    QPushButton *allow = plainButton(L10n::text(QStringLiteral("允许")), QStringLiteral("firstRunAllow"));
    // Looks the request up at the time of the click, so one set after this step was built is used
    // too.
    connect(allow, &QPushButton::clicked, this, [this] {
        if (m_requestNotificationPermission) {
            m_requestNotificationPermission();
        }
    });
    welcomeCard->layout()->addWidget(row(L10n::text(QStringLiteral("允许通知")), allow));
    layout->addWidget(welcomeCard);
    return content;
}

// Shows the stored pairing code, one box for each character. The code is read anew each time the
// step is built; nothing here creates or changes it.
QWidget *FirstRunView::buildPairing() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("firstRunPairing"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *title = label(L10n::text(QStringLiteral("连接你的 iPhone")), 20, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    QLabel *subtitle = label(L10n::text(QStringLiteral("在 iPhone 上打开 Brisklet → 配对，输入这串码。")), 12,
                             QFont::Normal, true);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);

    // With no code stored, six dashes fill six boxes.
    const QString code = UserDefaults::standard().string(pairingCodeKey).value_or(QStringLiteral("------"));
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(8);
    boxes->addStretch(1);
    // Splits by grapheme rather than by QChar, so a character made of several code units stays
    // whole in one box.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, code);
    qsizetype start = 0;
    int index = 0;
    // Each boundary ends one box and starts the next: for "A1B" the boundaries 1, 2 and 3 cut out
    // one character each, and -1 then ends the loop.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        auto *box = new QLabel(code.mid(start, end - start));
        box->setObjectName(QStringLiteral("firstRunCodeBox%1").arg(index++));
        box->setFont(sizedFont(20, QFont::DemiBold));
        box->setAlignment(Qt::AlignCenter);
        box->setFixedSize(briskletScaled(44), briskletScaled(52));
        box->setStyleSheet(
            QStringLiteral("background: palette(base); border: 1px solid %1; border-radius: 10px;")
                .arg(hex(BriskletTokens::airyDark.border)));
        boxes->addWidget(box);
        start = end;
    }
    boxes->addStretch(1);
    layout->addLayout(boxes);

    QLabel *note =
        label(L10n::text(QStringLiteral("配对码也可以只在本机局域网使用。")), 10, QFont::Normal, true);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);
    return content;
}

// Has three outcomes: only the titles while the scan is open, a note when it found no usable
// agent, or a card with one row for each agent on offer.
QWidget *FirstRunView::buildAgentChoice() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("firstRunAgentChoice"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(L10n::text(QStringLiteral("默认投给谁？")), 20, QFont::DemiBold));
    titles->addWidget(
        label(L10n::text(QStringLiteral("之后每条想法排队时，默认送到这里。")), 12, QFont::Normal, true));
    layout->addLayout(titles);

    const auto offered = drivable();
    if (offered.empty() && !m_agentsScanned) {
        return content; // the list follows once discovery has answered
    }
    if (offered.empty()) {
        QLabel *none = label(
            L10n::text(QStringLiteral("没有检测到可用的 agent。安装 Codex CLI 或 Claude Code 后再回来。")),
            12, QFont::Normal, true);
        none->setObjectName(QStringLiteral("firstRunNoAgents"));
        none->setWordWrap(true);
        layout->addWidget(none);
        return content;
    }

    QFrame *agentCard = card();
    for (const AgentRecord &agent : offered) {
        // An empty selection equals no id, so then no row is marked.
        const bool selected = m_selectedAgentID == agent.id;
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("firstRunAgent-%1").arg(agent.id));
        button->setFlat(true);
        button->setCheckable(true);
        // The click itself toggles the checked state, but selectAgent() then rebuilds the rows
        // from the stored selection, so clicking the selected row leaves it selected.
        button->setChecked(selected);
        button->setFixedHeight(briskletScaled(44));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
        // The row's labels are laid out inside the button itself, which has no text of its own;
        // its height is therefore fixed above.
        auto *rowLayout = new QHBoxLayout(button);
        rowLayout->setContentsMargins(12, 0, 12, 0);
        rowLayout->setSpacing(10);
        auto *dot = new QLabel(QString::fromUtf8("\u25CF"));
        dot->setObjectName(QStringLiteral("firstRunAgentDot"));
        dot->setFont(sizedFont(7));
        dot->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(selected ? hex(BriskletTokens::airyDark.accent) : briskletSecondaryTextColor().name()));
        rowLayout->addWidget(dot);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        // The name and its detail stay together in the middle of a taller row.
        names->addStretch(1);
        names->addWidget(label(agent.displayName, 12));
        // Shows where the program lies when its version is unknown.
        QLabel *detail = label(agent.version.value_or(agent.executablePath), 9, QFont::Normal, true);
        // Replaces the font that label() has set with a monospaced one of the same size.
        detail->setFont(sizedFont(9, QFont::Normal, true));
        detail->setObjectName(QStringLiteral("firstRunAgentDetail"));
        names->addWidget(detail);
        names->addStretch(1);
        rowLayout->addLayout(names);
        rowLayout->addStretch(1);
        if (selected) {
            auto *check = new QLabel;
            check->setObjectName(QStringLiteral("firstRunAgentCheck"));
            check->setPixmap(tintedSymbolIcon(u"checkmark", colorFromHex(BriskletTokens::airyDark.accent), 12)
                                 .pixmap(12, 12));
            // Keeps the tick's space even if the theme has no such icon and the pixmap is empty.
            check->setFixedSize(12, 12);
            rowLayout->addWidget(check);
        }
        // The labels cover the button and would otherwise be what the mouse hits; clicks must
        // reach the button. This comes after the layouts are joined, since only then are the
        // labels children of the button.
        for (QLabel *child : button->findChildren<QLabel *>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A copy for the handler, as the list of agents ends with this function. The old button is
        // deleted later, not during the click, so the id stays valid while selectAgent() redraws.
        const QString id = agent.id;
        connect(button, &QPushButton::clicked, this, [this, id] { selectAgent(id); });
        agentCard->layout()->addWidget(button);
        agentCard->layout()->addWidget(divider());
    }
    layout->addWidget(agentCard);
    return content;
}

// Empties the footer's button layout and fills it for the current step. The main button is added
// last, which render() relies on when it looks for a place for the focus.
void FirstRunView::buildFooterButtons() {
    while (QLayoutItem *item = m_footerButtons->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detached at once so that its name is free for a new button, and deleted later
            // because this may run inside its own click.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted here.
        delete item;
    }
    // On the pairing step both buttons simply advance; which one was pressed is not recorded.
    if (m_step == 1) {
        QPushButton *later = plainButton(L10n::text(QStringLiteral("稍后")), QStringLiteral("firstRunLater"));
        connect(later, &QPushButton::clicked, this, &FirstRunView::advance);
        m_footerButtons->addWidget(later);
        QPushButton *connected =
            prominentButton(L10n::text(QStringLiteral("已连接")), QStringLiteral("firstRunConnected"));
        connect(connected, &QPushButton::clicked, this, &FirstRunView::advance);
        m_footerButtons->addWidget(connected);
    } else if (m_step == totalSteps - 1) {
        QPushButton *start =
            prominentButton(L10n::text(QStringLiteral("开始使用")), QStringLiteral("firstRunGetStarted"));
        // Goes to finish() directly, as advance() would do on this step.
        connect(start, &QPushButton::clicked, this, &FirstRunView::finish);
        m_footerButtons->addWidget(start);
    } else {
        QPushButton *next =
            prominentButton(L10n::text(QStringLiteral("继续")), QStringLiteral("firstRunContinue"));
        connect(next, &QPushButton::clicked, this, &FirstRunView::advance);
        m_footerButtons->addWidget(next);
    }
}
