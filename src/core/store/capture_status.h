#pragma once

#include <QString>

#include <array>
#include <optional>

// The state a capture stores as text. The text values are the case names.
enum class CaptureStatus {
    draft,
    saved,
    queueing,
    queued,
    failed,
    unknown,
    archived,
};

// Every case, in declaration order.
const std::array<CaptureStatus, 7> &allCaptureStatuses();

QString rawValue(CaptureStatus status);
// Exactly one of the seven texts (case-sensitive, untrimmed); none for anything else.
std::optional<CaptureStatus> captureStatusFromRawValue(const QString &text);
// How a stored status text reads: a text that names no case reads as unknown.
CaptureStatus readCaptureStatus(const QString &text);
// How a stored status-before-archive reads: none stays none, an unrecognised text is unknown.
std::optional<CaptureStatus> readCaptureStatus(const std::optional<QString> &text);
