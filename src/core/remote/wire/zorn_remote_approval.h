#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A tool-use approval waiting in a Zorn session, as the Zorn bridge lists it.
struct ZornRemoteApproval {
    QString id;
    std::optional<QString> sessionId;
    std::optional<QString> toolName;
    std::optional<QString> callId;
    std::optional<QString> reason;
    std::optional<QString> displayReason;
    // Kept as the host wrote it; never parsed.
    std::optional<QString> createdAt;

    bool operator==(const ZornRemoteApproval &) const = default;

    // The first present of `displayReason`, `reason` and `toolName` (an empty text
    // counts as present), else "Zorn approval".
    QString title() const;

    // "id" always; each other member only when present, never as null.
    QJsonObject toJson() const;
    // "id" must be a string; the others missing, null or a string; other members are ignored.
    static std::optional<ZornRemoteApproval> fromJson(const QJsonValue &value);
};
