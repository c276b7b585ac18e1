#pragma once

#include <QString>

// What the capture panel's footer allows, from the store's state.
struct CaptureFooterState {
    bool copyEnabled = false;
    bool saveEnabled = false;
    bool queueEnabled = false;
    bool queueShowsProgress = false;

    bool operator==(const CaptureFooterState &) const = default;
};

CaptureFooterState captureFooterState(bool isDraftEmpty, bool isQueueing, bool isTargetAvailable);

// The header's status: delivering, loading, or "Codex · <n> sessions" (every cached task counts).
QString captureStatusText(bool isQueueing, bool isRefreshing, qsizetype contextCount);
