/*
 * Converts one image to and from JSON, with all three members required as strings on reading.
 */
#include "remote/wire/remote_message_image.h"

#include "platform/json_decode.h"

QJsonObject RemoteMessageImage::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("mediaType"), mediaType},
        {QStringLiteral("base64"), base64},
    };
}

std::optional<RemoteMessageImage> RemoteMessageImage::fromJson(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = JsonDecode::member(object, QStringLiteral("id"));
    const auto mediaType = JsonDecode::member(object, QStringLiteral("mediaType"));
    const auto base64 = JsonDecode::member(object, QStringLiteral("base64"));
    // Only the types are checked: empty strings pass, and base64 is not tested for being valid
    // Base64.
    if (!id || !id->isString() || !mediaType || !mediaType->isString() || !base64 || !base64->isString()) {
        return std::nullopt;
    }
    return RemoteMessageImage{id->toString(), mediaType->toString(), base64->toString()};
}

// Covers the same three members as operator==, so equal images hash alike; the seed lets a turn
// chain the hashes of its images.
size_t qHash(const RemoteMessageImage &image, size_t seed) {
    return qHashMulti(seed, image.id, image.mediaType, image.base64);
}
