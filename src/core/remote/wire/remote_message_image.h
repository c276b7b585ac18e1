#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One image of a conversation turn shown on the phone; `base64` holds the file's bytes.
struct RemoteMessageImage {
    QString id;
    QString mediaType;
    QString base64;

    bool operator==(const RemoteMessageImage &) const = default;

    QJsonObject toJson() const;
    static std::optional<RemoteMessageImage> fromJson(const QJsonValue &value);
};

size_t qHash(const RemoteMessageImage &image, size_t seed = 0);
