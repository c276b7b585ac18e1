#pragma once

#include "store/work_context_item.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The local cache of one Codex task as last listed, plus the user's pin and
// last selection.
struct WorkContext {
    QString threadID;
    QString title;
    std::optional<QString> projectDirectory;
    std::optional<QString> projectID;
    bool isPinned = false;
    bool isAvailable = true;
    QDateTime recency;
    std::optional<QDateTime> lastSelectedAt;

    // The snapshot; the selection time is not carried.
    WorkContextItem item() const;

    bool operator==(const WorkContext &) const = default;
};
