/*
 * Pure functions that turn the store's flags into footer button states and a header status line.
 */
#include "capture/capture_panel_rules.h"

#include "l10n/l10n.h"

CaptureFooterState captureFooterState(bool isDraftEmpty, bool isQueueing, bool isTargetAvailable) {
    return CaptureFooterState{
        .copyEnabled = !isDraftEmpty,
        .saveEnabled = !isDraftEmpty && !isQueueing,
        .queueEnabled = !isDraftEmpty && !isQueueing && isTargetAvailable,
        .queueShowsProgress = isQueueing,
    };
}

QString captureStatusText(bool isQueueing, bool isRefreshing, qsizetype contextCount) {
    // Queueing is tested first, so a refresh running at the same time does not show in the text.
    if (isQueueing) {
        return L10n::text(QStringLiteral("投递中"));
    }
    if (isRefreshing) {
        return L10n::text(QStringLiteral("读取 Codex 任务…"));
    }
    return QStringLiteral("Codex · ") + L10n::count(contextCount, QStringLiteral("个会话"));
}
