#pragma once

#include "inbox/inbox_layout.h"
#include "inbox/route_filter.h"
#include "store/capture_item.h"
#include "store/codex_usage_snapshot.h"
#include "store/work_context_item.h"
#include "store/wren_notification.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class InboxPresentation;
class LarkspurStore;

// What the inbox needs from outside the store; the window controller supplies the real ones.
struct InboxServices {
    // One usage read; none when it failed.
    std::function<QCoro::Task<std::optional<CodexUsageSnapshot>>()> readUsage;
    // Copies the text, brings Codex forward and answers the notification to show.
    std::function<QCoro::Task<WrenNotification>(QString)> copyAndOpenCodex;
    // Brings the Codex desktop app forward; does nothing when it is not installed.
    std::function<void()> openCodexApp;
};

// The inbox window's state and the rules that keep it consistent: filters, selection,
// composing mode, the visible list, the actions on ideas and the usage refresh loop.
class InboxState : public QObject {
    Q_OBJECT

public:
    InboxState(LarkspurStore &store, InboxPresentation &presentation, InboxServices services,
               QObject *parent = nullptr);
    ~InboxState() override;

    LarkspurStore &store() const { return m_store; }
    InboxPresentation &presentation() const { return m_presentation; }

    // Filters.
    std::optional<CaptureStatus> statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<CaptureStatus> status);
    const RouteFilter &sourceFilter() const { return m_sourceFilter; }
    void setSourceFilter(const RouteFilter &filter);
    const RouteFilter &targetFilter() const { return m_targetFilter; }
    void setTargetFilter(const RouteFilter &filter);

    // Selection and undo.
    std::optional<QUuid> selectedCaptureID() const { return m_selectedCaptureID; }
    void setSelectedCaptureID(std::optional<QUuid> id);
    std::optional<CaptureItem> selectedCapture() const;
    std::optional<QUuid> lastArchivedCaptureID() const { return m_lastArchivedCaptureID; }

    // Layout, kept in "Brisklet.inboxLayout".
    QString layoutRaw() const { return m_layoutRaw; }
    InboxLayout layout() const { return InboxLayouts::fromRaw(m_layoutRaw); }
    void setLayout(InboxLayout layout);

    // Derived lists.
    const QList<CaptureItem> &visibleCaptures() const { return m_visibleCaptures; }
    QList<RouteFilterOption> routeFilterOptions(bool isSource) const;
    // True when the body shows the empty state rather than a layout.
    bool showsEmptyState() const;
    QString agentStatusText() const;

    enum class ActivityColor { accent, warning, mint };
    ActivityColor agentStatusColor() const;

    // Usage.
    const std::optional<CodexUsageSnapshot> &usage() const { return m_usage; }
    bool usageLoading() const { return m_usageLoading; }
    QCoro::Task<void> refreshUsage();
    // The refresh loop runs only while the window is on screen.
    void setOnScreen(bool onScreen);
    void setUsageRefreshInterval(std::chrono::milliseconds interval);

    // Actions.
    void compose();
    void saveDraft();
    void archiveCapture(const QUuid &id);
    void restoreCapture(const QUuid &id);
    void undoLastArchive();
    void queueCapture(const QUuid &id);
    void copyAndOpenCodex(const QUuid &id);
    void copyAndOpenCodexText(const QString &text);
    void openCodexApp();
    void backToList();
    // Tells whether the user is editing the selected idea now (its editor holds the focus or
    // unsaved typing): a pass that takes that idea out of the filters leaves it listed then.
    void setEditingSelection(std::function<bool()> editing) { m_editingSelection = std::move(editing); }
    // The detail editor's text and route changes for one idea. `typedOver`: the stored text the
    // editor showed when the typing began.
    bool changeText(const QUuid &id, const QString &text, const QString &typedOver);
    bool changeRoute(const QUuid &id, const std::optional<QString> &sourceThreadID,
                     const std::optional<QString> &targetThreadID);

    // Pure rules, exposed for the views and tests.
    static QList<CaptureItem> filterVisible(const QList<CaptureItem> &filtered,
                                            std::optional<CaptureStatus> statusFilter,
                                            const RouteFilter &sourceFilter, const RouteFilter &targetFilter);
    static QList<RouteFilterOption> buildRouteFilterOptions(const QList<CaptureItem> &captures,
                                                            const QList<WorkContextItem> &contexts,
                                                            bool isSource);

Q_SIGNALS:
    void filtersChanged();
    void visibleCapturesChanged();
    void selectedCaptureIDChanged();
    void lastArchivedCaptureIDChanged();
    void layoutChanged();
    void usageChanged();
    void composerFocusRequested();
    // Sync moved the text the selected idea showed into another idea, and the selection goes
    // there: emitted just before the selection changes, so the open editor can go along.
    void selectionFollowing(const QUuid &from, const CaptureItem &to);

private:
    void capturesChanged();
    // Where a pass moved the selected idea's text into another idea, the selection follows it.
    void followMovedText();
    // The selected idea stays listed while a pass takes it out of the filters, until the user
    // selects or filters anew, so nothing typed in its editor goes astray.
    void recomputeVisible(bool keepHeld = false);
    void applyLayoutPreference();
    void scheduleNextUsageRead();

    LarkspurStore &m_store;
    InboxPresentation &m_presentation;
    InboxServices m_services;

    std::optional<CaptureStatus> m_statusFilter;
    RouteFilter m_sourceFilter;
    RouteFilter m_targetFilter;
    std::optional<QUuid> m_selectedCaptureID;
    // The selected idea, listed although the filters leave it out.
    std::optional<QUuid> m_heldCaptureID;
    std::function<bool()> m_editingSelection;
    // The store's list as this state last saw it.
    QList<CaptureItem> m_knownCaptures;
    std::optional<QUuid> m_lastArchivedCaptureID;
    QString m_layoutRaw = QStringLiteral("three");
    QList<CaptureItem> m_visibleCaptures;

    std::optional<CodexUsageSnapshot> m_usage;
    bool m_usageLoading = false;
    bool m_onScreen = false;
    QTimer m_usageTimer;
};
