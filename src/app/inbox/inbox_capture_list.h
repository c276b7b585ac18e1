#pragma once

#include "inbox/capture_list_view.h"
#include "store/capture_item.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class CaptureListModel;
class CaptureRowDelegate;
class ContentUnavailableView;
class QMenu;
class QStackedLayout;

// The inbox's list of ideas: single selection, a context menu per row and a placeholder
// when nothing matches. It changes nothing itself; every action is a signal with the id.
class InboxCaptureList : public QWidget {
    Q_OBJECT

public:
    enum class Action { queue, retryQueue, copyAndOpenCodex, separator, archive, restore };

    explicit InboxCaptureList(QWidget *parent = nullptr);

    void setCaptures(const QList<CaptureItem> &captures);
    // Shows this row selected (or none) without reporting it.
    void setSelection(std::optional<QUuid> id);
    std::optional<QUuid> selection() const;
    // Where opening an idea takes the list off the screen, keys only mark a row and Return
    // (or Enter) opens it; a click opens at once either way.
    void setOpensOnReturn(bool opensOnReturn);
    bool opensOnReturn() const { return m_opensOnReturn; }

    // The context menu entries of one capture, top to bottom.
    static QList<Action> captureActions(const CaptureItem &capture);
    // The context menu of a row, with its entries wired to the signals (caller owns it).
    QMenu *contextMenuFor(const CaptureItem &capture, QWidget *parent);

    QListView *listView() const { return m_view; }
    CaptureListModel *model() const { return m_model; }
    bool showsPlaceholder() const;

Q_SIGNALS:
    void selectionChanged(std::optional<QUuid> id);
    void queueRequested(const QUuid &id);
    void archiveRequested(const QUuid &id);
    void restoreRequested(const QUuid &id);
    void copyAndOpenCodexRequested(const QUuid &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showContextMenu(const QPoint &position);
    // The failed capture whose retry button is under this viewport point, if any.
    std::optional<QUuid> retryAt(const QPoint &position) const;

    CaptureListModel *m_model;
    CaptureRowDelegate *m_delegate;
    CaptureListView *m_view;
    ContentUnavailableView *m_placeholder;
    QStackedLayout *m_stack;
    bool m_applyingSelection = false;
    bool m_opensOnReturn = false;
    std::optional<QUuid> m_pressedRetry;
};
