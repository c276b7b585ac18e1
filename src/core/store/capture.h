#pragma once

#include "store/capture_item.h"
#include "store/capture_status.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The persisted record of one captured idea. Only the store holds these; the
// statuses are kept as text so a value written by another version survives.
struct Capture {
    QUuid id;
    QString text;
    std::optional<QString> sourceThreadID;
    std::optional<QString> targetThreadID;
    std::optional<QString> sourceTitle;
    std::optional<QString> targetTitle;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString statusRawValue;
    std::optional<QString> statusBeforeArchiveRawValue;
    std::optional<QString> lastError;

    Capture() = default;
    Capture(const QUuid &id, const QString &text, const std::optional<QString> &sourceThreadID,
            const std::optional<QString> &targetThreadID, const std::optional<QString> &sourceTitle,
            const std::optional<QString> &targetTitle, const QDateTime &createdAt, const QDateTime &updatedAt,
            CaptureStatus status, std::optional<CaptureStatus> statusBeforeArchive,
            const std::optional<QString> &lastError);

    // An unrecognised stored text reads as unknown.
    CaptureStatus status() const;
    void setStatus(CaptureStatus status);
    // None stays none; an unrecognised stored text reads as unknown.
    std::optional<CaptureStatus> statusBeforeArchive() const;
    void setStatusBeforeArchive(std::optional<CaptureStatus> status);

    CaptureItem item() const;

    // Field equality (the persistence layer uses it to find changed records).
    bool operator==(const Capture &) const = default;
};
