#pragma once

#include "inbox/inbox_layout.h"
#include "inbox/inbox_state.h"
#include "inbox/remote_status_sheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CaptureDetailView;
class InboxCaptureList;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class SendMarkButton;
class StatusFilterRow;
class UsagePopover;

// The inbox window's root view: brand header, the body in one of its layouts, and the
// notification banner.
class InboxView : public QWidget {
    Q_OBJECT

public:
    InboxView(LarkspurStore &store, InboxPresentation &presentation, InboxServices services,
              QWidget *parent = nullptr);
    ~InboxView() override;

    // What the inbox window controller builds its root view with.
    static std::function<QWidget *(InboxPresentation &)> factory(LarkspurStore &store,
                                                                 InboxServices services);

    InboxState &state() { return *m_state; }

    // What the body shows now.
    InboxBodyKind bodyKind() const { return m_bodyKind; }
    bool showsNarrowHeader() const;
    bool bannerVisible() const;
    QString bannerText() const;

    // Parts reached by the window controller and tests.
    InboxCaptureList *captureList() const { return m_captureList; }
    CaptureDetailView *detailView() const { return m_detailView; }
    QPlainTextEdit *composerEditor() const { return m_composerEditor; }
    QPlainTextEdit *quickComposerEditor() const { return m_quickEditor; }
    QPlainTextEdit *emptyStateEditor() const { return m_emptyEditor; }
    QPushButton *composerSaveButton() const { return m_composerSave; }
    SendMarkButton *quickSendButton() const { return m_quickSend; }
    SendMarkButton *emptyStateSendButton() const { return m_emptySend; }
    QLineEdit *searchField() const { return m_searchField; }
    StatusFilterRow *statusFilterRow() const { return m_statusRow; }
    QWidget *listPane() const { return m_listPane; }
    QWidget *detailPane() const { return m_detailPane; }
    QWidget *sidebarPane() const { return m_sidebarPane; }
    QWidget *quickComposer() const { return m_quickComposer; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *listNewIdeaButton() const { return m_listNewIdea; }
    QWidget *backRow() const { return m_backRow; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *remoteButton() const { return m_remoteButton; }
    // Presents the remote status sheet with the stored pairing code (empty when none).
    void showRemoteStatus();
    // The sheet while it is presented.
    RemoteStatusSheet *remoteStatusSheet() const { return m_remoteStatusSheet; }
    QLabel *statusTextLabel() const { return m_statusText; }
    // The menus as they open now (the caller owns them).
    QMenu *buildMoreMenu(bool narrow, QWidget *parent);
    QMenu *buildLayoutMenu(QWidget *parent);
    QMenu *buildFilterMenu(QWidget *parent);
    QList<QPushButton *> sidebarRows() const { return m_sidebarRows; }
    UsagePopover *usagePopover() const { return m_usagePopover; }
    void showUsagePopover();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The header's "more" button; its menu is rebuilt on every opening.
    QToolButton *buildMoreButton(bool narrow, QWidget *header);
    QWidget *buildHeader();
    QWidget *buildNarrowHeader();
    QWidget *buildRegularHeader();
    QWidget *buildListPane();
    QWidget *buildDetailPane();
    QWidget *buildComposerPane();
    QWidget *buildQuickComposer();
    QWidget *buildEmptyState();
    QWidget *buildSidebarPane();
    QWidget *buildBackRow();
    QWidget *buildBanner();

    void arrangeBody();
    void refreshHeader();
    void refreshBanner();
    void refreshSaveButtons();
    void refreshList();
    void refreshDetail();
    void refreshSidebar();
    void refreshLayoutPicker();
    void focusComposer();
    // The compact body's way back to the list, by its button or Escape.
    void goBack();
    // The control of the body that held the window's focus before a change, and what it was.
    struct HeldFocus {
        enum class Kind { draft, typing, list, other };
        bool held = false;
        QPointer<QWidget> control;
        Kind kind = Kind::other;
    };
    HeldFocus focusInBody() const;
    // When the control that held the focus has left the screen or been disabled, the focus
    // goes where typing goes on, or back to the list after a button or the list's own keys;
    // a control that stays keeps it.
    void keepTypingAfter(const HeldFocus &before);
    QWidget *placeForFocus(const HeldFocus &before) const;
    // Gives the idea list the focus when it is on screen with rows.
    bool focusList();
    void saveDraftFrom(QPlainTextEdit *editor, QWidget *composer);

    // The idea the open detail view edits, shared with its callbacks.
    std::shared_ptr<QUuid> m_detailTarget;
    LarkspurStore &m_store;
    InboxPresentation &m_presentation;
    QPointer<InboxState> m_state;
    InboxServices m_services;

    int m_windowWidth = 1000;
    InboxBodyKind m_bodyKind = InboxBodyKind::regular;
    struct Arrangement {
        InboxBodyKind kind;
        InboxLayout layout;
        bool compactShowsDetail;
        bool operator==(const Arrangement &) const = default;
    };
    std::optional<Arrangement> m_arrangement;
    // Focus that left with its control before anything could take it, and where it went meanwhile.
    HeldFocus m_unplacedFocus;
    QPointer<QWidget> m_strayFocus;
    bool m_refreshingDetail = false;
    bool m_detailAgain = false;

    QWidget *m_narrowHeader = nullptr;
    QWidget *m_regularHeader = nullptr;
    QPushButton *m_statusButton = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
    QToolButton *m_layoutPicker = nullptr;
    QPushButton *m_remoteButton = nullptr;
    QPointer<RemoteStatusSheet> m_remoteStatusSheet;

    QWidget *m_bodyHost = nullptr;
    QList<QWidget *> m_bodyDividers;
    QWidget *m_listPane = nullptr;
    QWidget *m_listNewIdea = nullptr;
    QLineEdit *m_searchField = nullptr;
    StatusFilterRow *m_statusRow = nullptr;
    InboxCaptureList *m_captureList = nullptr;

    QWidget *m_detailPane = nullptr;
    QStackedLayout *m_detailStack = nullptr;
    QWidget *m_composerPane = nullptr;
    QWidget *m_detailPlaceholder = nullptr;
    QWidget *m_detailHost = nullptr;
    CaptureDetailView *m_detailView = nullptr;
    QPlainTextEdit *m_composerEditor = nullptr;
    QPushButton *m_composerSave = nullptr;

    QWidget *m_quickComposer = nullptr;
    QPlainTextEdit *m_quickEditor = nullptr;
    SendMarkButton *m_quickSend = nullptr;

    QWidget *m_emptyState = nullptr;
    QPlainTextEdit *m_emptyEditor = nullptr;
    SendMarkButton *m_emptySend = nullptr;

    QWidget *m_sidebarPane = nullptr;
    QVBoxLayout *m_sidebarRowsLayout = nullptr;
    QList<QPushButton *> m_sidebarRows;
    QLabel *m_sidebarCount = nullptr;
    // What the sidebar rows were built from; only the count changes otherwise.
    std::optional<std::pair<QList<WorkContextItem>, RouteFilter>> m_sidebarBuiltFrom;

    QWidget *m_backRow = nullptr;
    QPushButton *m_backButton = nullptr;
    QShortcut *m_backShortcut = nullptr;

    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;

    UsagePopover *m_usagePopover = nullptr;
};
