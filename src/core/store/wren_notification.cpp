/*
 * Turns notification kinds into text and back, and builds and hashes notifications. Reading goes
 * through rawValue, so the texts are spelled in one place.
 */
#include "store/wren_notification.h"

#include "platform/uuid.h"

QString rawValue(WrenNotificationKind kind) {
    switch (kind) {
    case WrenNotificationKind::success:
        return QStringLiteral("success");
    case WrenNotificationKind::warning:
        return QStringLiteral("warning");
    case WrenNotificationKind::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration, such as one from a cast.
    return QStringLiteral("error");
}

std::optional<WrenNotificationKind> wrenNotificationKindFromRawValue(const QString &text) {
    // A kind missing from this list would be written by rawValue but never read back.
    for (const auto kind :
         {WrenNotificationKind::success, WrenNotificationKind::warning, WrenNotificationKind::error}) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

WrenNotification WrenNotification::make(WrenNotificationKind kind, const QString &message) {
    return WrenNotification{Uuid::create(), kind, message};
}

size_t qHash(const WrenNotification &notification, size_t seed) {
    return qHashMulti(seed, notification.id, static_cast<int>(notification.kind), notification.message);
}
