#pragma once

#include "remote/wire/remote_delivery_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The answer to one remote command.
struct RemoteCommandResult {
    QUuid id; // the command's id
    RemoteDeliveryState state = RemoteDeliveryState::processing;
    std::optional<QString> reply; // the task's latest assistant reply since the command was made
    QDateTime updatedAt;

    bool operator==(const RemoteCommandResult &) const = default;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    static std::optional<RemoteCommandResult> fromJson(const QJsonObject &object);
    static std::optional<RemoteCommandResult> decode(const QByteArray &bytes);
};
