#pragma once

#include "store/capture_status.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QTypeInfo>
#include <QUuid>

#include <optional>

// One captured idea as the views see it: a plain copy, never a live record.
struct CaptureItem {
    QUuid id{};
    QString text{};
    std::optional<QString> sourceThreadID{};
    std::optional<QString> targetThreadID{};
    std::optional<QString> sourceTitle{};
    std::optional<QString> targetTitle{};
    QDateTime createdAt{};
    QDateTime updatedAt{};
    CaptureStatus status = CaptureStatus::draft;
    std::optional<CaptureStatus> statusBeforeArchive{};
    std::optional<QString> lastError{};

    bool operator==(const CaptureItem &) const = default;
};

// Every member moves by plain memory copy, so lists of captures grow and shift cheaply.
Q_DECLARE_TYPEINFO(CaptureItem, Q_RELOCATABLE_TYPE);

size_t qHash(const CaptureItem &item, size_t seed = 0);
