/*
 * Shows one captured idea and lets the user edit its text, change its route, copy, archive,
 * restore or queue it. The view stores nothing itself: edits and actions go out through
 * m_callbacks, and new state comes back through setCapture or follow, which end in refresh.
 * m_editedText holds what the editor shows and m_capture what is stored; m_hasUnsavedTyping marks
 * typing that the store has not yet been seen to hold. Typing is saved by a short timer, and also
 * before archiving, queueing, changing the route or leaving, so that those steps do not act on
 * older text.
 */
#include "inbox/capture_detail_view.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/button_text.h"
#include "design/edge_row_layout.h"
#include "design/line_limited_label.h"
#include "design/plain_text_editor.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_route_picker.h"
#include "inbox/capture_status_badge.h"
#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"
#include "l10n/l10n.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Route and text can be edited before a delivery or after one failed. A draft is not included,
// although refresh does offer to queue it.
bool isEditableStatus(CaptureStatus status) {
    return status == CaptureStatus::saved || status == CaptureStatus::failed;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

// Creates the widgets and connections once, with the parts that do not depend on the capture.
// Everything that varies with status, busy state or contexts is left to the refresh at the end.
CaptureDetailView::CaptureDetailView(const CaptureItem &capture, const QList<WorkContextItem> &contexts,
                                     bool isBusy, CaptureDetailCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_capture(capture)
    , m_contexts(contexts)
    , m_isBusy(isBusy)
    , m_callbacks(std::move(callbacks))
    , m_editedText(capture.text)
    , m_title(new LineLimitedLabel(2, this))
    , m_badge(new CaptureStatusBadge(capture.status, this))
    , m_time(new QLabel(this))
    , m_sourcePicker(new CaptureRoutePicker(L10n::text(QStringLiteral("来源任务")), this))
    , m_targetPicker(new CaptureRoutePicker(L10n::text(QStringLiteral("目标任务")), this))
    , m_editor(new PlainTextEditor(this))
    , m_error(new QLabel(this))
    , m_copyButton(new QPushButton(this))
    , m_archiveButton(new QPushButton(this))
    , m_restoreButton(new QPushButton(this))
    , m_queueButton(new QPushButton(this))
    , m_progress(new QProgressBar(this)) {
    // No tolerance: the save is due exactly the pause after the last edit.
    m_autosave.setTimerType(Qt::PreciseTimer);
    // Single shot with a restart on each change: edits at 0 ms and 200 ms give one save at 550 ms,
    // not two.
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(350ms);
    connect(&m_autosave, &QTimer::timeout, this, [this] { commitWith(m_autosaveCapture); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);

    // Header: title, then badge, time and "Local".
    auto *header = new QVBoxLayout();
    header->setSpacing(8);
    const QFont titleFont = briskletSystemFont(20, QFont::DemiBold);
    m_title->setFont(titleFont);
    // Ideas often quote code ("fix the <div> spacing"): show them as written, never as markup.
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(m_title);
    auto *meta = new QHBoxLayout();
    meta->setSpacing(8);
    meta->addWidget(m_badge);
    const QFont metaFont = briskletSystemFont(11);
    for (QLabel *label : {m_time, new QLabel(QStringLiteral("·"), this),
                          new QLabel(L10n::text(QStringLiteral("本地")), this)}) {
        label->setFont(metaFont);
        useSecondaryTextColor(label);
        meta->addWidget(label);
    }
    meta->addStretch();
    header->addLayout(meta);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // Route editor.
    auto *route = new QHBoxLayout();
    route->setSpacing(10);
    route->addWidget(m_sourcePicker, 1);
    auto *arrow = new QLabel(this);
    const QIcon arrowIcon = inboxSymbol(QStringLiteral("arrow.right"), briskletTertiaryTextColor());
    // Without an icon for the symbol a text arrow stands in; the placeholder colour role set below
    // affects only that text.
    if (arrowIcon.isNull()) {
        arrow->setText(QStringLiteral("→"));
    } else {
        arrow->setPixmap(arrowIcon.pixmap(14, 14));
    }
    arrow->setForegroundRole(QPalette::PlaceholderText);
    route->addWidget(arrow);
    route->addWidget(m_targetPicker, 1);
    layout->addLayout(route);
    // Each picker changes one end of the route and passes the other as m_capture holds it at that
    // moment. Choosing target T while the source is S calls selectRoute(S, T).
    m_sourcePicker->setOnSelect(
        [this](const std::optional<QString> &id) { selectRoute(id, m_capture.targetThreadID); });
    m_targetPicker->setOnSelect(
        [this](const std::optional<QString> &id) { selectRoute(m_capture.sourceThreadID, id); });

    // Editor.
    m_editor->setFont(briskletSystemFont(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    // The text is filled in before textChanged is connected, so the initial content does not count
    // as typing.
    m_editor->setPlainText(m_editedText);
    m_editor->setAccessibleName(L10n::text(QStringLiteral("编辑想法内容")));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    layout->addWidget(m_editor, 1);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText emits textChanged too. The flag keeps text set by code from being marked as
        // typed and then saved.
        if (m_settingText) {
            return;
        }
        m_editedText = m_editor->toPlainText();
        editedTextChanged(true);
    });

    // Last delivery error.
    m_error->setFont(briskletSystemFont(11));
    // Plain text format keeps angle brackets in an error message from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xFF, 0x9F, 0x0A));
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    // Actions: copy at the start, the others at the end, on a line of their own where the
    // pane is too narrow for all of them.
    auto *actions = new EdgeRowLayout(8, 8);
    // These buttons and the progress bar share one widget so that the outer layout moves them as a
    // single item.
    auto *trailing = new QWidget(this);
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    setLiteralText(m_copyButton, L10n::text(QStringLiteral("复制并打开 Codex")));
    setLiteralText(m_archiveButton, L10n::text(QStringLiteral("归档")));
    setLiteralText(m_restoreButton, L10n::text(QStringLiteral("恢复到原状态")));
    m_copyButton->setAccessibleName(L10n::text(QStringLiteral("复制想法并打开 Codex")));
    m_archiveButton->setAccessibleName(L10n::text(QStringLiteral("归档这条想法")));
    m_restoreButton->setAccessibleName(L10n::text(QStringLiteral("恢复这条已归档想法")));
    m_queueButton->setDefault(true);
    QPalette queuePalette = m_queueButton->palette();
    queuePalette.setColor(QPalette::Button, BriskletDesktopTheme::accent());
    queuePalette.setColor(QPalette::ButtonText, QColor(0x0A, 0x0A, 0x12));
    m_queueButton->setPalette(queuePalette);
    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 6);
    m_progress->setAccessibleName(L10n::text(QStringLiteral("正在排到 Codex")));
    actions->addWidget(m_copyButton);
    trailingRow->addWidget(m_archiveButton);
    trailingRow->addWidget(m_restoreButton);
    trailingRow->addWidget(m_queueButton);
    trailingRow->addWidget(m_progress);
    actions->addWidget(trailing);
    layout->addLayout(actions);

    // Copying takes the text as shown in the editor, saved or not, and does not wait for the store
    // to accept it.
    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onCopyAndOpenCodex) {
            m_callbacks.onCopyAndOpenCodex(m_editedText);
        }
    });
    // The pending edit is saved first. If the store refuses it, the idea is not archived and the
    // editor returns to the stored text; the queue button works the same way.
    connect(m_archiveButton, &QPushButton::clicked, this, [this] {
        if (commitEditedText() && m_callbacks.onArchive) {
            m_callbacks.onArchive();
        }
    });
    connect(m_restoreButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onRestore) {
            m_callbacks.onRestore();
        }
    });
    connect(m_queueButton, &QPushButton::clicked, this, [this] {
        if (commitEditedText() && m_callbacks.onQueue) {
            m_callbacks.onQueue();
        }
    });

    refresh();
}

CaptureDetailView::~CaptureDetailView() = default;

bool CaptureDetailView::canEditRoute() const {
    return !m_isBusy && isEditableStatus(m_capture.status);
}

// Text can be edited wherever the route can, and also in an archived idea if the user has typed in
// this view, so that archiving does not lock the editor in the middle of an edit.
bool CaptureDetailView::canEditText() const {
    return canEditRoute() || (!m_isBusy && m_typedHere && m_capture.status == CaptureStatus::archived);
}

bool CaptureDetailView::showsProgress() const {
    // isHidden tests the bar's own flag, so the answer is also right while the view itself is not
    // on screen.
    return !m_progress->isHidden();
}

// Replaces the text from code. The editor is rewritten only when it differs, which keeps the
// cursor in place otherwise, and the change is not recorded as typing.
void CaptureDetailView::setEditedText(const QString &text) {
    m_editedText = text;
    if (m_editor->toPlainText() != text) {
        m_settingText = true;
        m_editor->setPlainText(text);
        m_editor->moveCursor(QTextCursor::End);
        m_settingText = false;
    }
    editedTextChanged(false);
}

// Tracks whether there is typing to save and starts the wait. With "ab" stored, typing "abc" and
// then "abcd" keeps "ab" in m_typedOver; deleting back to "ab" clears the mark and no save
// follows.
void CaptureDetailView::editedTextChanged(bool typed) {
    // Every change restarts the wait; a change that needs no save just ends it.
    m_autosave.stop();
    if (m_editedText == m_capture.text) {
        m_hasUnsavedTyping = false;
        return;
    }
    if (typed) {
        if (!m_hasUnsavedTyping) {
            // The base is taken only at the first unsaved change. Taking it again later would hide
            // that the stored text had changed during the typing.
            m_typedOver = m_capture.text;
        }
        m_hasUnsavedTyping = true;
        m_typedHere = true;
    }
    // Text set from code starts no wait unless typing was already unsaved, and after leave() no
    // wait starts at all.
    if (m_left || !canEditText() || !m_hasUnsavedTyping) {
        return;
    }
    // The save tests the capture as it was when the wait began.
    m_autosaveCapture = m_capture;
    m_autosave.start();
}

bool CaptureDetailView::commitEditedText() {
    return commitWith(m_capture);
}

// Sends unsaved typing to the store, with the text it was typed over. True means the caller may go
// on: there was nothing to save or the store accepted it. False means it was refused, or no
// callback is set. After acceptance m_hasUnsavedTyping stays set until setCapture or follow brings
// a capture with the same text.
bool CaptureDetailView::commitWith(const CaptureItem &capture) {
    m_autosave.stop();
    if (m_editedText == capture.text || !m_hasUnsavedTyping) {
        return true;
    }
    // A pending edit always goes to the store, even while a delivery runs or after the
    // status changed: the store then refuses it and says why, rather than the edit
    // disappearing without a word.
    if (m_callbacks.onTextChange && m_callbacks.onTextChange(m_editedText, m_typedOver)) {
        return true;
    }
    m_hasUnsavedTyping = false;
    // The editor goes back to the newest stored text in m_capture, not to the capture passed in,
    // which for an autosave dates from the start of the wait.
    setEditedText(m_capture.text);
    return false;
}

// Saves pending typing for the last time; repeated calls do nothing. The result is ignored, since
// leaving cannot be held up by a refusal.
void CaptureDetailView::leave() {
    if (m_left) {
        return;
    }
    m_autosave.stop();
    commitEditedText();
    m_left = true;
    m_autosave.stop();
}

void CaptureDetailView::selectRoute(const std::optional<QString> &source,
                                    const std::optional<QString> &target) {
    // Typing is saved before the route changes. If the store refuses the text, the route request
    // is dropped too and the editor shows the stored text again.
    if (canEditRoute() && m_hasUnsavedTyping && m_editedText != m_capture.text) {
        m_autosave.stop();
        if (!m_callbacks.onTextChange || !m_callbacks.onTextChange(m_editedText, m_typedOver)) {
            m_hasUnsavedTyping = false;
            setEditedText(m_capture.text);
            return;
        }
    }
    if (m_callbacks.onRouteChange) {
        m_callbacks.onRouteChange(source, target);
    }
}

// Takes over a newer state of the capture without losing typing. If "ab" was typed over "a" and
// "ac" arrives, the editor keeps "ab" and the next save still names "a" as its base, so the store
// can notice the conflict.
void CaptureDetailView::setCapture(const CaptureItem &capture) {
    if (capture == m_capture) {
        return;
    }
    const QString previousText = m_capture.text;
    m_capture = capture;
    if (capture.text != previousText) {
        // The store now holds what the editor shows, as after an accepted save, so the timer must
        // not send it again.
        if (m_editedText == capture.text) {
            m_hasUnsavedTyping = false;
            m_autosave.stop();
        } else if (!m_hasUnsavedTyping) {
            // In step with the store: follow the stored text.
            setEditedText(capture.text);
        }
        // Otherwise the user is typing: the stored text must not wipe it out; the
        // pending save decides, as made over the text the typing began over.
    }
    refresh();
}

// Unlike setCapture, this moves unsaved typing onto the new capture: "abc" typed over "ab" is next
// saved as typed over the text that arrives here. It also refreshes when the capture is unchanged.
void CaptureDetailView::follow(const CaptureItem &capture) {
    m_capture = capture;
    // A wait that is already running continues, but its save will test against this capture
    // instead of the earlier snapshot.
    m_autosaveCapture = capture;
    if (m_editedText == capture.text) {
        m_hasUnsavedTyping = false;
        m_autosave.stop();
    } else if (m_hasUnsavedTyping) {
        // The typing goes on over the text it began over, which this capture holds now.
        m_typedOver = capture.text;
    } else {
        setEditedText(capture.text);
    }
    refresh();
}

void CaptureDetailView::setContexts(const QList<WorkContextItem> &contexts) {
    if (contexts == m_contexts) {
        return;
    }
    m_contexts = contexts;
    refresh();
}

void CaptureDetailView::setBusy(bool isBusy) {
    if (m_isBusy == isBusy) {
        return;
    }
    m_isBusy = isBusy;
    refresh();
}

// Derives every state-dependent part of the view from m_capture, m_contexts and m_isBusy. It
// leaves the editor's text alone, so it can run during typing.
void CaptureDetailView::refresh() {
    const CaptureStatus status = m_capture.status;
    const bool editable = canEditRoute();
    // The title follows the stored text, so unsaved typing does not appear in it.
    m_title->setFullText(CaptureTexts::detailTitle(m_capture.text));
    m_badge->setStatus(status);
    m_time->setText(CaptureTexts::shortDateTime(m_capture.updatedAt));
    m_sourcePicker->setRoute(m_capture.sourceThreadID, m_capture.sourceTitle, m_contexts);
    m_targetPicker->setRoute(m_capture.targetThreadID, m_capture.targetTitle, m_contexts);
    m_sourcePicker->setEditable(editable);
    m_targetPicker->setEditable(editable);
    const bool textEditable = canEditText();
    m_editor->setReadOnly(!textEditable);
    m_editor->setAccessibleDescription(textEditable ? L10n::text(QStringLiteral("修改会自动保存"))
                                                    : L10n::text(QStringLiteral("当前状态下原文为只读")));

    const bool hasError = m_capture.lastError && !m_capture.lastError->isEmpty();
    m_error->setVisible(hasError);
    // The stored error text is itself the key for the translation lookup.
    m_error->setText(hasError ? QStringLiteral("⚠ ") + L10n::text(*m_capture.lastError) : QString());

    const bool archived = status == CaptureStatus::archived;
    m_archiveButton->setVisible(!archived);
    m_restoreButton->setVisible(archived);
    m_archiveButton->setEnabled(!m_isBusy);
    m_restoreButton->setEnabled(!m_isBusy);

    // Drafts and saved ideas offer queueing and failed ones a retry; in any other status the
    // button is hidden.
    const bool queueable = status == CaptureStatus::draft || status == CaptureStatus::saved;
    const bool retry = status == CaptureStatus::failed;
    m_queueButton->setVisible(queueable || retry);
    const QString queueText = L10n::text(retry ? QStringLiteral("重试排队") : QStringLiteral("排到 Codex"));
    setLiteralText(m_queueButton, queueText);
    m_queueButton->setAccessibleName(queueText);
    m_queueButton->setEnabled(!m_isBusy);
    // Progress follows the status alone, so being busy with something else disables the buttons
    // without showing the bar.
    m_progress->setVisible(status == CaptureStatus::queueing);
}
