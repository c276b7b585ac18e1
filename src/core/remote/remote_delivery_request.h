#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A phone's request as the delivery gate takes it.
struct RemoteDeliveryRequest {
    QUuid id; // the ledger key
    QUuid phoneID;
    QUuid executorID;
    QUuid targetThreadID;
    QString text;

    bool operator==(const RemoteDeliveryRequest &) const = default;

    QJsonObject toJson() const;
    static std::optional<RemoteDeliveryRequest> fromJson(const QJsonObject &object);
    // SHA-256 of the compact JSON with sorted keys, as 64 lower-case hex digits:
    // two requests share it only when all five fields are equal.
    QString fingerprint() const;
};
