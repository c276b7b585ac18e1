/*
 * Holds a capture's statuses as text and converts them at the edges: the constructor and setters
 * write text, while the getters and item() give enum values. A stored text that names no case
 * therefore survives in the record until a setter replaces it.
 */
#include "store/capture.h"

Capture::Capture(const QUuid &id, const QString &text, const std::optional<QString> &sourceThreadID,
                 const std::optional<QString> &targetThreadID, const std::optional<QString> &sourceTitle,
                 const std::optional<QString> &targetTitle, const QDateTime &createdAt,
                 const QDateTime &updatedAt, CaptureStatus status,
                 std::optional<CaptureStatus> statusBeforeArchive, const std::optional<QString> &lastError)
    : id(id)
    , text(text)
    , sourceThreadID(sourceThreadID)
    , targetThreadID(targetThreadID)
    , sourceTitle(sourceTitle)
    , targetTitle(targetTitle)
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , statusRawValue(rawValue(status))
    , lastError(lastError) {
    // The argument is the constructor's parameter, which hides the method of the same name.
    setStatusBeforeArchive(statusBeforeArchive);
}

CaptureStatus Capture::status() const {
    return readCaptureStatus(statusRawValue);
}

void Capture::setStatus(CaptureStatus status) {
    statusRawValue = rawValue(status);
}

std::optional<CaptureStatus> Capture::statusBeforeArchive() const {
    return readCaptureStatus(statusBeforeArchiveRawValue);
}

void Capture::setStatusBeforeArchive(std::optional<CaptureStatus> status) {
    // None clears the stored text rather than storing "unknown".
    statusBeforeArchiveRawValue = status ? std::optional<QString>(rawValue(*status)) : std::nullopt;
}

CaptureItem Capture::item() const {
    // Designated initialisers must keep the field order of CaptureItem. A stored "paused" arrives
    // here as unknown, while the record keeps "paused".
    return CaptureItem{
        .id = id,
        .text = text,
        .sourceThreadID = sourceThreadID,
        .targetThreadID = targetThreadID,
        .sourceTitle = sourceTitle,
        .targetTitle = targetTitle,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .status = status(),
        .statusBeforeArchive = statusBeforeArchive(),
        .lastError = lastError,
    };
}
