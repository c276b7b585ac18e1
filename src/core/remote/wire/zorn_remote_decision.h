#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The answer to one Zorn approval: "allowed-once" or "rejected" for the approval `id`.
struct ZornRemoteDecision {
    QString id;
    QString decision;

    bool operator==(const ZornRemoteDecision &) const = default;

    QJsonObject toJson() const;
    // Both members required, as strings; the decision's wording is judged by the bridge client.
    static std::optional<ZornRemoteDecision> fromJson(const QJsonValue &value);
};
