#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// One Codex task as the views, the store's task list and the bridge see it.
struct WorkContextItem {
    QString id{};
    QString title{};
    std::optional<QString> projectDirectory{};
    std::optional<QString> projectID{};
    bool isPinned = false;
    bool isAvailable = true;
    QDateTime recency{};

    bool operator==(const WorkContextItem &) const = default;
};

size_t qHash(const WorkContextItem &item, size_t seed = 0);
