/*
 * Builds the capture panel's widgets once, in the constructor, and afterwards only pushes store
 * state into them. Edits, picker choices and templates are written to the store, whose change
 * signals call the render methods, so the widgets follow the store. Saving, queueing, closing and
 * opening the inbox leave through the callbacks, while refreshing and copying start coroutines
 * that work on the store directly. The three build methods must run before the first render,
 * because rendering uses the widget pointers they set.
 */
#include "capture/capture_panel_view.h"

#include "capture/capture_panel_rules.h"
#include "capture/capture_templates.h"
#include "capture/panel_placement.h"
#include "capture/thread_context_picker.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/button_text.h"
#include "design/color_from_hex.h"
#include "design/elided_label.h"
#include "design/focus_ring.h"
#include "design/shortcut_glyphs.h"
#include "design/symbol_icon.h"
#include "l10n/l10n.h"
#include "platform/text.h"
#include "shell/codex_fallback.h"
#include "shell/native_text_editor.h"
#include "store/larkspur_store.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text format stops Qt from detecting rich text, so a string with a "<" in it is shown as
// written. The label has no parent yet; it gets one from the layout it is added to.
QLabel *textLabel(const QString &text, qreal pixelSize, QFont::Weight weight, QPalette::ColorRole role) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(briskletSystemFont(pixelSize, weight));
    label->setForegroundRole(role);
    return label;
}

// The symbol is drawn into a pixmap once, so a different color or size needs a new pixmap and not
// just a changed property.
QLabel *symbolLabel(QStringView symbol, const QColor &color, int pixelSize) {
    auto *label = new QLabel;
    label->setPixmap(tintedSymbolIcon(symbol, color, pixelSize).pixmap(pixelSize, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

// Without a focus policy a click leaves the keyboard focus in the editor. The icon is three pixels
// larger than the size passed in: 11 gives a 14×14 icon.
QToolButton *plainSymbolButton(QStringView symbol, const QString &name, int pixelSize, const QString &mark) {
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    setSymbolIconOrMark(*button, symbol, mark);
    button->setIconSize(QSize(pixelSize + 3, pixelSize + 3));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QProgressBar *smallBusyIndicator(const QString &name) {
    auto *indicator = new QProgressBar;
    indicator->setObjectName(name);
    // A range from 0 to 0 puts QProgressBar in its busy mode, which shows activity without a
    // percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(44, 6);
    return indicator;
}

QColor secondaryText() {
    return colorFromHex(BriskletTokens::airyDark.textSecondary);
}

} // namespace

// The store is kept by reference and has to outlive the view. The callbacks may be left unset,
// since the handlers test them before calling.
CapturePanelView::CapturePanelView(LarkspurStore &store, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_callbacks(std::move(callbacks))
    , m_copyAndOpen([](QString text) -> QCoro::Task<WrenNotification> {
        // The lambda captures nothing and takes the text by value, so the suspended coroutine
        // holds all it needs in its own frame.
        co_return notificationFor(co_await CodexFallback::copyAndActivate(std::move(text)));
    }) {
    setObjectName(QStringLiteral("capturePanelView"));
    // capturePanelFrame() uses the same size, so the content and the computed window frame agree.
    setFixedSize(capturePanelSize());
    // Turns off the opaque background, so the corners outside the rounded shape drawn in
    // paintEvent() stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());
    // The stretch factor gives the editor the height that the header and footer leave over.
    layout->addWidget(buildEditor(), 1);
    layout->addWidget(buildFooter());
    // Inside the panel's margins: the ring needs no room beyond its fixed size.
    FocusRing::attach(this);

    // Shared by the signals that redraw the header as well as the editor and footer. Passing
    // `this` as the context makes Qt drop the connections with the view, so the captured pointer
    // is not used after its destruction.
    const auto rerender = [this] { render(); };
    // Typing only touches the editor and the footer; the pickers' menus are left alone.
    connect(&m_store, &LarkspurStore::draftTextChanged, this, [this] { renderEditorAndFooter(); });
    connect(&m_store, &LarkspurStore::contextsChanged, this, rerender);
    connect(&m_store, &LarkspurStore::sourceThreadIDChanged, this, rerender);
    connect(&m_store, &LarkspurStore::targetThreadIDChanged, this, rerender);
    connect(&m_store, &LarkspurStore::isLoadingContextsChanged, this, rerender);
    connect(&m_store, &LarkspurStore::isQueueingChanged, this, rerender);
    connect(&m_store, &LarkspurStore::notificationChanged, this, rerender);
    // The signals only report later changes, so what the store already holds has to be drawn once
    // here.
    render();
}

CapturePanelView::~CapturePanelView() = default;

// Builds two rows: breadcrumb, status and window buttons above, pickers and refresh below. The
// status text, dot color and picker contents stay unset until renderHeader() fills them in. The
// returned widget has no parent until the constructor adds it to the layout.
QWidget *CapturePanelView::buildHeader() {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(symbolLabel(u"sparkles", colorFromHex(BriskletTokens::airyDark.success), 12));
    first->addWidget(textLabel(QStringLiteral("Brisklet"), 11, QFont::DemiBold, QPalette::WindowText));
    first->addWidget(textLabel(QString::fromUtf8("›"), 10, QFont::Normal, QPalette::PlaceholderText));
    QLabel *breadcrumb =
        textLabel(L10n::text(QStringLiteral("收件箱")), 11, QFont::Normal, QPalette::WindowText);
    breadcrumb->setObjectName(QStringLiteral("captureBreadcrumbInbox"));
    useSecondaryTextColor(breadcrumb);
    first->addWidget(breadcrumb);
    // The stretch after this gap pushes the status and the buttons to the right edge; the fixed
    // gap still separates them from the breadcrumb when the stretch has shrunk to nothing.
    first->addSpacing(8);
    first->addStretch(1);
    auto *status = new QHBoxLayout;
    status->setSpacing(5);
    m_statusDot = new QWidget;
    m_statusDot->setObjectName(QStringLiteral("captureStatusDot"));
    m_statusDot->setFixedSize(5, 5);
    status->addWidget(m_statusDot);
    m_statusText = textLabel(QString(), 10, QFont::Normal, QPalette::WindowText);
    m_statusText->setObjectName(QStringLiteral("captureStatusText"));
    useSecondaryTextColor(m_statusText);
    status->addWidget(m_statusText);
    first->addLayout(status);
    QToolButton *inbox =
        plainSymbolButton(u"tray.full", QStringLiteral("captureOpenInbox"), 11, QStringLiteral("▤"));
    inbox->setToolTip(L10n::text(QStringLiteral("打开收件箱")));
    inbox->setAccessibleName(L10n::text(QStringLiteral("打开收件箱")));
    connect(inbox, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, hence the test.
        if (m_callbacks.onOpenInbox) {
            m_callbacks.onOpenInbox();
        }
    });
    first->addWidget(inbox);
    QToolButton *close = plainSymbolButton(u"xmark", QStringLiteral("captureHide"), 11, QStringLiteral("✕"));
    close->setToolTip(L10n::text(QStringLiteral("隐藏悬浮窗，保留草稿")));
    close->setAccessibleName(L10n::text(QStringLiteral("隐藏悬浮窗并保留草稿")));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onClose) {
            m_callbacks.onClose();
        }
    });
    first->addWidget(close);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_sourcePicker = new ThreadContextPicker(L10n::text(QStringLiteral("来源")));
    m_sourcePicker->setObjectName(QStringLiteral("captureSourcePicker"));
    // The choice is written to the store, and renderHeader() passes the store's source context
    // back to the picker on the next render.
    m_sourcePicker->onSelect = [this](const QString &id) { m_store.setSource(id); };
    m_targetPicker = new ThreadContextPicker(L10n::text(QStringLiteral("目标")));
    m_targetPicker->setObjectName(QStringLiteral("captureTargetPicker"));
    m_targetPicker->onSelect = [this](const QString &id) { m_store.setTarget(id); };
    // A pin belongs to the task and not to its role as source or target, so both pickers get the
    // same handler. It sends the opposite of the item's present state: a pinned item leads to
    // setPinned(false, id).
    for (ThreadContextPicker *picker : {m_sourcePicker, m_targetPicker}) {
        picker->onTogglePinned = [this](const WorkContextItem &item) {
            m_store.setPinned(!item.isPinned, item.id);
        };
    }
    second->addWidget(m_sourcePicker);
    QLabel *arrow = symbolLabel(u"arrow.right", colorFromHex(BriskletTokens::airyDark.textTertiary), 11);
    arrow->setAccessibleName(QString());
    second->addWidget(arrow);
    second->addWidget(m_targetPicker);
    second->addStretch(1);
    m_refreshButton =
        plainSymbolButton(u"arrow.clockwise", QStringLiteral("captureRefresh"), 11, QStringLiteral("↻"));
    m_refreshButton->setToolTip(L10n::text(QStringLiteral("刷新 Codex 任务")));
    m_refreshButton->setAccessibleName(L10n::text(QStringLiteral("刷新 Codex 任务")));
    // The store is passed as an argument because a coroutine copies its parameters into its frame.
    // A capture would live in the temporary lambda, which is gone once this statement ends, while
    // the refresh may still be suspended.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        // Fire and forget: the store reports a failed refresh through its notification.
        [](LarkspurStore *store) -> QCoro::Task<> { co_await store->refreshThreads(); }(&m_store);
    });
    second->addWidget(m_refreshButton);
    m_refreshProgress = smallBusyIndicator(QStringLiteral("captureRefreshProgress"));
    // Narrows the helper's 44 pixels, since renderHeader() shows this bar in place of the small
    // refresh button.
    m_refreshProgress->setFixedWidth(16);
    m_refreshProgress->setAccessibleName(L10n::text(QStringLiteral("正在刷新 Codex 任务")));
    second->addWidget(m_refreshProgress);
    column->addLayout(second);
    return header;
}

// The editor and the template button share grid cell (0, 0), so the button floats over the
// editor's top right corner. The button has to be added second, because later siblings are stacked
// above earlier ones.
QWidget *CapturePanelView::buildEditor() {
    auto *area = new QWidget;
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);

    m_editor = new NativeTextEditor;
    m_editor->setObjectName(QStringLiteral("captureEditor"));
    m_editor->setAccessibilityLabel(L10n::text(QStringLiteral("想法内容")));
    m_editor->setPlaceholderText(L10n::text(QStringLiteral("粘贴、输入或使用系统听写记录一闪而过的想法…")));
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 0.10);"
                       " border: 1px solid rgba(255, 255, 255, 0.10); border-radius: 10px;"
                       " padding: 4px 6px; }"));
    // Save and queue from the editor run the same callbacks as the footer buttons, and cancel runs
    // the one behind the close button. A change to one of these actions therefore belongs in the
    // callback.
    m_editor->setOnSave([this] {
        if (m_callbacks.onSave) {
            m_callbacks.onSave();
        }
    });
    m_editor->setOnQueue([this] {
        if (m_callbacks.onQueue) {
            m_callbacks.onQueue();
        }
    });
    m_editor->setOnNewCapture([this] {
        if (m_callbacks.onNewCapture) {
            m_callbacks.onNewCapture();
        }
    });
    m_editor->setOnCancel([this] {
        if (m_callbacks.onClose) {
            m_callbacks.onClose();
        }
    });
    // Each edit makes a round trip: the text goes to the store, and draftTextChanged leads back to
    // setBoundText() in renderEditorAndFooter() while the user is still typing.
    connect(m_editor, &NativeTextEditor::boundTextEdited, this,
            [this](const QString &text) { m_store.setDraftText(text); });
    grid->addWidget(m_editor, 0, 0);

    m_templateButton = new QToolButton;
    m_templateButton->setObjectName(QStringLiteral("captureTemplates"));
    m_templateButton->setAutoRaise(true);
    // The button has no action of its own; pressing it opens the menu at once.
    m_templateButton->setPopupMode(QToolButton::InstantPopup);
    m_templateButton->setIcon(tintedSymbolIcon(u"rectangle.3.group", secondaryText(), 14));
    m_templateButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_templateButton->setToolTip(L10n::text(QStringLiteral("插入模板：今日待办 / 会议纪要 / 工作小结")));
    m_templateButton->setAccessibleName(L10n::text(QStringLiteral("插入模板")));
    m_templateButton->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(m_templateButton);
    for (const CaptureTemplate &entry : captureTemplates()) {
        // Only the title is looked up in the text table. Both bodies travel with the handler, and
        // insertTemplateText() picks the language at the moment of the click.
        QAction *action = menu->addAction(L10n::text(entry.menuTitle));
        connect(action, &QAction::triggered, this,
                [this, entry] { insertTemplateText(entry.mandarin, entry.english); });
    }
    m_templateButton->setMenu(menu);
    grid->addWidget(m_templateButton, 0, 0, Qt::AlignTop | Qt::AlignRight);
    grid->setAlignment(m_templateButton, Qt::AlignTop | Qt::AlignRight);
    m_templateButton->setContentsMargins(6, 6, 6, 6);
    return area;
}

QWidget *CapturePanelView::buildFooter() {
    auto *footer = new QWidget;
    footer->setMinimumHeight(24);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Holds both the notification and the shortcut hint; renderEditorAndFooter() shows one of them
    // at a time.
    m_messageSlot = new QWidget;
    m_messageSlot->setObjectName(QStringLiteral("captureMessageSlot"));
    auto *slotLayout = new QHBoxLayout(m_messageSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(4);
    QLabel *info = symbolLabel(u"info.circle.fill", secondaryText(), 11);
    info->setObjectName(QStringLiteral("captureMessageIcon"));
    slotLayout->addWidget(info);
    m_messageText = new ElidedLabel;
    m_messageText->setFont(briskletSystemFont(11, QFont::Normal));
    useSecondaryTextColor(m_messageText);
    m_messageText->setObjectName(QStringLiteral("captureMessage"));
    slotLayout->addWidget(m_messageText, 1);
    // The table key contains the ⌘ form, so the translation has to come before the glyph
    // conversion; the other order would look up a different key.
    m_hint = textLabel(linuxShortcutGlyphs(L10n::text(QStringLiteral("⌘↩ 保存 · ⌥⌘↩ 排队 · ⌘N 新建"))), 10,
                       QFont::Normal, QPalette::PlaceholderText);
    m_hint->setObjectName(QStringLiteral("captureHint"));
    slotLayout->addWidget(m_hint, 1);
    // One effect on the whole slot fades the icon, message and hint together. The slot takes
    // ownership of the effect.
    m_messageFade = new QGraphicsOpacityEffect(m_messageSlot);
    m_messageFade->setOpacity(1.0);
    m_messageSlot->setGraphicsEffect(m_messageFade);
    // Ignoring the width hint keeps a long message from claiming the buttons' room. The slot gets
    // whatever width is left through its stretch factor.
    m_messageSlot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_messageSlot, 1);
    row->addSpacing(4);

    m_copyButton =
        plainSymbolButton(u"doc.on.clipboard", QStringLiteral("captureCopy"), 12, QStringLiteral("❐"));
    m_copyButton->setToolTip(L10n::text(QStringLiteral("复制内容并打开 Codex")));
    m_copyButton->setAccessibleName(L10n::text(QStringLiteral("复制内容并打开 Codex")));
    connect(m_copyButton, &QToolButton::clicked, this, &CapturePanelView::copyAndOpenCodex);
    row->addWidget(m_copyButton);

    m_saveButton = new QPushButton;
    setLiteralText(m_saveButton, L10n::text(QStringLiteral("保存")));
    m_saveButton->setObjectName(QStringLiteral("captureSave"));
    // Set after the label, because setting a button's text resets its shortcut. This label is not
    // changed later, so once is enough, unlike for the Queue button. A disabled button does not
    // react to its shortcut.
    m_saveButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_saveButton->setAccessibleName(L10n::text(QStringLiteral("保存想法并关闭")));
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onSave) {
            m_callbacks.onSave();
        }
    });
    row->addWidget(m_saveButton);

    m_queueButton = new QPushButton;
    m_queueButton->setObjectName(QStringLiteral("captureQueue"));
    m_queueButton->setFocusPolicy(Qt::NoFocus);
    m_queueButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 5px; padding: 3px 10px; }"
                       " QPushButton:disabled { background: rgba(126, 132, 255, 0.35);"
                       " color: rgba(255, 255, 255, 0.5); }")
            .arg(QString(BriskletTokens::airyDark.accent)));
    // This layout only centers the busy bar inside the button. The button paints its label itself,
    // and the label is emptied while the bar is visible.
    auto *queueLayout = new QHBoxLayout(m_queueButton);
    queueLayout->setContentsMargins(6, 0, 6, 0);
    m_queueProgress = smallBusyIndicator(QStringLiteral("captureQueueProgress"));
    queueLayout->addWidget(m_queueProgress, 0, Qt::AlignCenter);
    connect(m_queueButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onQueue) {
            m_callbacks.onQueue();
        }
    });
    row->addWidget(m_queueButton);
    return footer;
}

void CapturePanelView::render() {
    renderHeader();
    renderEditorAndFooter();
}

void CapturePanelView::renderHeader() {
    const bool isQueueing = m_store.isQueueing();
    const bool isRefreshing = m_store.isLoadingContexts();
    const auto target = m_store.targetContext();
    const QList<WorkContextItem> contexts = m_store.contexts();

    // The dot only tells queueing from not queueing; during a refresh it keeps the success color
    // and just the text beside it changes.
    const QColor dot =
        colorFromHex(isQueueing ? BriskletTokens::airyDark.accent : BriskletTokens::airyDark.success);
    m_statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(dot.name()));
    m_statusText->setText(captureStatusText(isQueueing, isRefreshing, contexts.size()));
    m_sourcePicker->update(m_store.sourceContext(), contexts, isQueueing);
    m_targetPicker->update(target, contexts, isQueueing);
    // The refresh button and the busy bar have opposite visibility, so exactly one of them takes
    // up the spot.
    m_refreshButton->setVisible(!isRefreshing);
    m_refreshProgress->setVisible(isRefreshing);
    m_refreshButton->setEnabled(!isQueueing);
    m_refreshProgress->setEnabled(!isQueueing);
}

// Runs on every draft change as well as in a full render, so each step must bear being repeated
// with unchanged state. The message fade is the one step that does not, and the id comparison
// guards it.
void CapturePanelView::renderEditorAndFooter() {
    const bool isQueueing = m_store.isQueueing();
    const QString draft = m_store.draftText();
    const bool isDraftEmpty = Text::isBlank(draft);
    const auto target = m_store.targetContext();
    // A missing target and an unavailable one both count as no target, which turns off Queue but
    // leaves Save usable.
    const bool isTargetAvailable = target && target->isAvailable;

    // Editor.
    m_editor->setBoundText(draft);
    // Locked while queueing, as are Save and Queue; Copy keeps working as long as the draft is not
    // blank.
    m_editor->setEditingEnabled(!isQueueing);

    // Footer.
    const CaptureFooterState footer = captureFooterState(isDraftEmpty, isQueueing, isTargetAvailable);
    m_copyButton->setEnabled(footer.copyEnabled);
    m_saveButton->setEnabled(footer.saveEnabled);
    m_queueButton->setEnabled(footer.queueEnabled);
    setLiteralText(m_queueButton,
                   footer.queueShowsProgress ? QString() : L10n::text(QStringLiteral("排到 Codex")));
    // Set after the text: a button's setText replaces its shortcut with the text's mnemonic.
    m_queueButton->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return));
    // With an empty label the button could become narrower than its bar. The 44-pixel bar plus the
    // layout's 6-pixel margins on both sides makes 56; 0 lifts the minimum again.
    m_queueButton->setMinimumWidth(footer.queueShowsProgress ? 56 : 0);
    m_queueProgress->setVisible(footer.queueShowsProgress);
    // The visible label is empty during queueing, so the accessible name has to carry the state.
    m_queueButton->setAccessibleName(isQueueing ? L10n::text(QStringLiteral("正在排到 Codex"))
                                                : L10n::text(QStringLiteral("排到 Codex")));

    const std::optional<WrenNotification> notification = m_store.notification();
    // No notification becomes an empty optional, so a message that arrives, is replaced or is
    // cleared changes this value, while a render with the same message does not.
    const std::optional<QUuid> notificationId =
        notification ? std::optional<QUuid>(notification->id) : std::optional<QUuid>();
    if (notification) {
        m_messageText->setText(L10n::text(notification->message));
        m_messageSlot->setAccessibleName(m_messageText->text());
    } else {
        // The hidden label keeps its old text, but the slot itself stays visible for the hint, so
        // its accessible name has to be cleared here.
        m_messageSlot->setAccessibleName(QString());
    }
    m_messageText->setVisible(notification.has_value());
    // The icon has no member pointer and is found by its object name. The name must match the one
    // given in buildFooter(), as findChild() returns null when nothing fits.
    m_messageSlot->findChild<QLabel *>(QStringLiteral("captureMessageIcon"))
        ->setVisible(notification.has_value());
    m_hint->setVisible(!notification.has_value());
    // In a first render without a notification both sides are empty, so the hint appears at the
    // full opacity set in buildFooter(), with no fade.
    if (notificationId != m_shownNotificationId) {
        m_shownNotificationId = notificationId;
        // Two running fades would both write the slot's opacity. Stopping the old one also
        // disposes of it, because it was started with DeleteWhenStopped, and the QPointer becomes
        // null once it is deleted.
        if (m_messageAnimation) {
            m_messageAnimation->stop();
        }
        auto *animation = new QPropertyAnimation(m_messageFade, "opacity", this);
        // Reduced motion shortens the fade from 140 to 80 milliseconds but does not drop it.
        animation->setDuration(m_reduceMotion ? 80 : 140);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        m_messageAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Any language other than Mandarin gets the English body. The result is written to the store and
// not to the editor, so it takes the same path as typed text.
void CapturePanelView::insertTemplateText(const QString &mandarin, const QString &english) {
    const QString chosen = L10n::language() == AppLanguage::mandarin ? mandarin : english;
    m_store.setDraftText(insertTemplate(m_store.draftText(), chosen));
}

// The store pointer, the function and the draft are handed over as arguments, so the coroutine
// owns copies and needs neither this view nor the lambda after it suspends. The store has to
// outlive the copy. The draft is read at the click, so later edits do not change what is copied.
void CapturePanelView::copyAndOpenCodex() {
    // setCopyAndOpen() can install an empty function; a click then does nothing.
    if (!m_copyAndOpen) {
        return;
    }
    // Not tied to the view: a copy that finishes after the panel went away still reports.
    [](LarkspurStore *store, CopyAndOpen copyAndOpen, QString text) -> QCoro::Task<> {
        const WrenNotification notification = co_await copyAndOpen(std::move(text));
        store->setNotification(notification);
    }(&m_store, m_copyAndOpen, m_store.draftText());
}

void CapturePanelView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the one-pixel border inside the widget: at a width of 520 the
    // path runs from 0.5 to 519.5, and the pen covers 0 to 520.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // The dark translucent material of a floating panel.
    QColor material = colorFromHex(BriskletTokens::airyDark.surface);
    material.setAlphaF(0.94);
    painter.fillPath(shape, material);
    // An alpha of 38 out of 255 gives a white edge of about 15 percent.
    painter.setPen(QPen(QColor(255, 255, 255, 38), 1));
    painter.drawPath(shape);
}
