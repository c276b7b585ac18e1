/*
 * Converts conversation turns to and from JSON and hashes them in step with their equality.
 * Reading is all or nothing: one malformed member, or one bad image in the list, rejects the whole
 * turn.
 */
#include "remote/wire/remote_conversation_message.h"

#include "platform/json_decode.h"
#include "remote/wire/wire_date.h"

#include <QJsonArray>

QJsonObject RemoteConversationMessage::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("role"), role},
        {QStringLiteral("text"), text},
    };
    if (timestamp) {
        object.insert(QStringLiteral("timestamp"), WireDate::referenceSeconds(*timestamp));
    }
    if (images) {
        QJsonArray array;
        for (const RemoteMessageImage &image : *images) {
            array.append(image.toJson());
        }
        object.insert(QStringLiteral("images"), array);
    }
    return object;
}

std::optional<RemoteConversationMessage> RemoteConversationMessage::fromJson(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // Members are only looked up here; the checks follow. Unknown extra members are ignored, and
    // empty strings pass.
    const auto id = JsonDecode::member(object, QStringLiteral("id"));
    const auto role = JsonDecode::member(object, QStringLiteral("role"));
    const auto text = JsonDecode::member(object, QStringLiteral("text"));
    const auto timestamp = JsonDecode::member(object, QStringLiteral("timestamp"));
    const auto images = JsonDecode::member(object, QStringLiteral("images"));
    if (!id || !id->isString() || !role || !role->isString() || !text || !text->isString()) {
        return std::nullopt;
    }
    RemoteConversationMessage message{id->toString(), role->toString(), text->toString(), std::nullopt,
                                      std::nullopt};
    // An absent timestamp is fine, but a present one that cannot be read rejects the turn instead
    // of counting as absent.
    if (timestamp) {
        message.timestamp = WireDate::fromJson(*timestamp);
        if (!message.timestamp) {
            return std::nullopt;
        }
    }
    if (images) {
        if (!images->isArray()) {
            return std::nullopt;
        }
        QList<RemoteMessageImage> list;
        for (const QJsonValue &element : images->toArray()) {
            auto image = RemoteMessageImage::fromJson(element);
            if (!image) {
                return std::nullopt;
            }
            list.append(std::move(*image));
        }
        // Set even when the array was empty, so [] comes back as a present, empty list.
        message.images = std::move(list);
    }
    return message;
}

// Equal turns must hash alike, so this covers the same members as operator==. The has_value flags
// keep an absent timestamp apart from one at 1970-01-01 UTC, which also contributes 0, and absent
// images apart from an empty list.
size_t qHash(const RemoteConversationMessage &message, size_t seed) {
    seed = qHashMulti(seed, message.id, message.role, message.text, message.timestamp.has_value(),
                      message.timestamp ? message.timestamp->toMSecsSinceEpoch() : 0,
                      message.images.has_value());
    if (message.images) {
        for (const RemoteMessageImage &image : *message.images) {
            // Each image's hash seeds the next, so the order of the images counts, as it does in
            // the comparison of lists.
            seed = qHash(image, seed);
        }
    }
    return seed;
}
