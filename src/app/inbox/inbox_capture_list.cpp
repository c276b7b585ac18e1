/*
 * Shows captures in a list view or, when there are none, a placeholder, and turns clicks, keys and
 * menu choices into signals that carry an id. Selection changes come both from the user and from
 * setCaptures and setSelection; m_applyingSelection marks the latter so that they are not reported
 * back to the caller. Mouse events pass through eventFilter before the view sees them, which is
 * how the retry button and the secondary click avoid selecting a row.
 */
#include "inbox/inbox_capture_list.h"

#include "design/shortcut_glyphs.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_list_model.h"
#include "inbox/capture_list_view.h"
#include "inbox/capture_row_delegate.h"
#include "inbox/content_unavailable_view.h"
#include "l10n/l10n.h"

#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedLayout>

#include <utility>

InboxCaptureList::InboxCaptureList(QWidget *parent)
    : QWidget(parent)
    , m_model(new CaptureListModel(this))
    , m_delegate(new CaptureRowDelegate(this))
    , m_view(new CaptureListView(this))
    , m_placeholder(new ContentUnavailableView(
          QStringLiteral("tray"), L10n::text(QStringLiteral("没有匹配的想法")),
          linuxShortcutGlyphs(
              L10n::text(QStringLiteral("调整搜索或筛选条件，或用 ⌃⌥Space 记录一条新想法。"))),
          this))
    , m_stack(new QStackedLayout(this)) {
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view then measures one item and uses its size for all, so every row has to keep the same
    // height.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setAccessibleName(L10n::text(QStringLiteral("想法列表")));
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, BriskletDesktopTheme::canvas());
    m_view->setPalette(palette);

    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_placeholder);

    connect(m_view, &QWidget::customContextMenuRequested, this, &InboxCaptureList::showContextMenu);
    // A scroll area receives its mouse events on the viewport, so a filter on the view itself
    // would miss the clicks.
    m_view->viewport()->installEventFilter(this);
    // A click moves the current row before it selects it, and Control-click or a click below
    // the rows clears the selection without moving it: only the selection itself tells.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Two kinds of change stay silent: those made by this class, and key moves while Return
        // opens, which are reported only once the row is activated.
        if (!m_applyingSelection && !(m_opensOnReturn && m_view->movingByKey())) {
            Q_EMIT selectionChanged(selection());
        }
    });
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (!m_opensOnReturn || !index.isValid()) {
            return;
        }
        const QUuid id = m_model->captureAt(index.row()).id;
        // The row is often selected already by the keys, in which case the selection model reports
        // nothing. So the row is selected silently and then reported once by hand.
        setSelection(id);
        Q_EMIT selectionChanged(id);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_placeholder) : m_view);
    });
}

void InboxCaptureList::setCaptures(const QList<CaptureItem> &captures) {
    // Taken before the model changes, since a reset drops the selection, and kept as an id because
    // rows can shift. An idea that moves from row 2 to row 0 is selected again at row 0; one that
    // is gone leaves nothing selected, and neither is reported.
    const std::optional<QUuid> selected = selection();
    m_applyingSelection = true;
    m_model->setCaptures(captures);
    m_applyingSelection = false;
    m_stack->setCurrentWidget(captures.isEmpty() ? static_cast<QWidget *>(m_placeholder) : m_view);
    setSelection(selected);
}

void InboxCaptureList::setOpensOnReturn(bool opensOnReturn) {
    m_opensOnReturn = opensOnReturn;
}

std::optional<QUuid> InboxCaptureList::selection() const {
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return m_model->captureAt(selected.first().row()).id;
}

void InboxCaptureList::setSelection(std::optional<QUuid> id) {
    // No id and an id that is not in the list end up the same: the selection is cleared.
    const int row = id ? m_model->rowOf(*id) : -1;
    m_applyingSelection = true;
    if (row < 0) {
        // The current row stays (an archived idea's on the row that took its place): the keys
        // go on from there.
        m_view->selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row);
        // Both checks are needed, since a row can be current without being selected, as after a
        // Control-click. When both hold, the selection is left alone.
        if (m_view->selectionModel()->currentIndex() != index ||
            !m_view->selectionModel()->isSelected(index)) {
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    }
    m_applyingSelection = false;
}

bool InboxCaptureList::showsPlaceholder() const {
    return m_stack->currentWidget() == m_placeholder;
}

QList<InboxCaptureList::Action> InboxCaptureList::captureActions(const CaptureItem &capture) {
    QList<Action> actions;
    switch (capture.status) {
    case CaptureStatus::draft:
    case CaptureStatus::saved:
        actions.append(Action::queue);
        break;
    case CaptureStatus::failed:
        actions.append(Action::retryQueue);
        break;
    // Any other status gets no entry that queues the idea; the entries below are there for every
    // status.
    default:
        break;
    }
    actions.append(Action::copyAndOpenCodex);
    actions.append(Action::separator);
    actions.append(capture.status == CaptureStatus::archived ? Action::restore : Action::archive);
    return actions;
}

QMenu *InboxCaptureList::contextMenuFor(const CaptureItem &capture, QWidget *parent) {
    auto *menu = new QMenu(parent);
    // The actions keep their own copy of the id, because the list can change while the menu is
    // open and the capture passed in may be gone by then.
    const QUuid id = capture.id;
    for (const Action action : captureActions(capture)) {
        switch (action) {
        case Action::queue:
            connect(menu->addAction(L10n::text(QStringLiteral("排到 Codex"))), &QAction::triggered, this,
                    [this, id] { Q_EMIT queueRequested(id); });
            break;
        // Only the wording differs from queue: both emit queueRequested, so the receiver does not
        // learn which entry was chosen.
        case Action::retryQueue:
            connect(menu->addAction(L10n::text(QStringLiteral("重试排队"))), &QAction::triggered, this,
                    [this, id] { Q_EMIT queueRequested(id); });
            break;
        case Action::copyAndOpenCodex:
            connect(menu->addAction(L10n::text(QStringLiteral("复制并打开 Codex"))), &QAction::triggered,
                    this, [this, id] { Q_EMIT copyAndOpenCodexRequested(id); });
            break;
        case Action::separator:
            menu->addSeparator();
            break;
        case Action::archive:
            connect(menu->addAction(L10n::text(QStringLiteral("归档"))), &QAction::triggered, this,
                    [this, id] { Q_EMIT archiveRequested(id); });
            break;
        case Action::restore:
            connect(menu->addAction(L10n::text(QStringLiteral("恢复到原状态"))), &QAction::triggered, this,
                    [this, id] { Q_EMIT restoreRequested(id); });
            break;
        }
    }
    return menu;
}

bool InboxCaptureList::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == m_view->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A secondary click opens the row's menu without selecting the row.
        if (mouse->button() == Qt::RightButton) {
            // Only the mouse event stops here. The menu is opened by a separate context menu
            // event, which this filter lets through.
            return true;
        }
        // The retry button queues its row without selecting it: the list never sees the click.
        const std::optional<QUuid> retry =
            mouse->button() == Qt::LeftButton ? retryAt(mouse->position().toPoint()) : std::nullopt;
        if (type == QEvent::MouseButtonRelease) {
            // A release always ends the pending press, but queues only over the same idea's
            // button: pressing on one row and releasing on another does nothing. The release is
            // swallowed either way, because the view never saw the press that belongs to it.
            const std::optional<QUuid> pressed = std::exchange(m_pressedRetry, std::nullopt);
            if (pressed && pressed == retry) {
                Q_EMIT queueRequested(*pressed);
            }
            if (pressed) {
                return true;
            }
        } else if (retry) {
            // The second press of a quick double click arrives as MouseButtonDblClick and is
            // handled here too, so it does not reach the view and activate the row.
            m_pressedRetry = retry;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The point, indexAt and visualRect all use viewport coordinates, so they compare without mapping.
std::optional<QUuid> InboxCaptureList::retryAt(const QPoint &position) const {
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid()) {
        return std::nullopt;
    }
    const CaptureItem &capture = m_model->captureAt(index.row());
    // The button's rectangle can be worked out for any row, so the status has to be checked as
    // well; otherwise a click on that spot of a saved idea would queue it.
    if (capture.status != CaptureStatus::failed ||
        !CaptureRowDelegate::retryRect(m_view->visualRect(index)).contains(position)) {
        return std::nullopt;
    }
    return capture.id;
}

void InboxCaptureList::showContextMenu(const QPoint &position) {
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    QMenu *menu = contextMenuFor(m_model->captureAt(index.row()), this);
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each one
    // would stay alive as a child of this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view->viewport()->mapToGlobal(position));
}
