/*
 * Maps each capture status to its stored text and back. Reading searches the case list for a
 * status whose rawValue equals the text, so the texts are spelled in one place only.
 */
#include "store/capture_status.h"

// A new case belongs here as well as in rawValue; left out here, it would be stored properly but
// read back as unknown.
const std::array<CaptureStatus, 7> &allCaptureStatuses() {
    static const std::array<CaptureStatus, 7> all{
        CaptureStatus::draft,  CaptureStatus::saved,   CaptureStatus::queueing, CaptureStatus::queued,
        CaptureStatus::failed, CaptureStatus::unknown, CaptureStatus::archived,
    };
    return all;
}

QString rawValue(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::draft:
        return QStringLiteral("draft");
    case CaptureStatus::saved:
        return QStringLiteral("saved");
    case CaptureStatus::queueing:
        return QStringLiteral("queueing");
    case CaptureStatus::queued:
        return QStringLiteral("queued");
    case CaptureStatus::failed:
        return QStringLiteral("failed");
    case CaptureStatus::unknown:
        return QStringLiteral("unknown");
    case CaptureStatus::archived:
        return QStringLiteral("archived");
    }
    // Reached only by a value that is none of the named cases.
    return QStringLiteral("unknown");
}

std::optional<CaptureStatus> captureStatusFromRawValue(const QString &text) {
    for (const CaptureStatus status : allCaptureStatuses()) {
        if (rawValue(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

CaptureStatus readCaptureStatus(const QString &text) {
    // "Saved" matches no case and gives unknown, as does an empty text.
    return captureStatusFromRawValue(text).value_or(CaptureStatus::unknown);
}

std::optional<CaptureStatus> readCaptureStatus(const std::optional<QString> &text) {
    if (!text) {
        return std::nullopt;
    }
    // The dereferenced text is a plain QString, so this calls the other overload, not itself.
    return readCaptureStatus(*text);
}
