#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

enum class WrenNotificationKind {
    success,
    warning,
    error,
};

QString rawValue(WrenNotificationKind kind);
// Exactly "success", "warning" or "error"; none for anything else.
std::optional<WrenNotificationKind> wrenNotificationKindFromRawValue(const QString &text);

// The store's single transient message. Every published one has a fresh id, so
// the same text published twice still reads as a change.
struct WrenNotification {
    QUuid id;
    WrenNotificationKind kind = WrenNotificationKind::success;
    QString message;

    // A notification with a fresh id.
    static WrenNotification make(WrenNotificationKind kind, const QString &message);

    bool operator==(const WrenNotification &) const = default;
};

size_t qHash(const WrenNotification &notification, size_t seed = 0);
