#pragma once

#include "remote/wire/remote_message_image.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One turn of a conversation shown on the phone. Readers leave `images` absent,
// not empty, when a turn has none.
struct RemoteConversationMessage {
    QString id;
    QString role;
    QString text;
    std::optional<QDateTime> timestamp;
    std::optional<QList<RemoteMessageImage>> images;

    bool operator==(const RemoteConversationMessage &) const = default;

    // Absent members are left out; a present list, even an empty one, is an array.
    QJsonObject toJson() const;
    static std::optional<RemoteConversationMessage> fromJson(const QJsonValue &value);
};

size_t qHash(const RemoteConversationMessage &message, size_t seed = 0);
