/*
 * Turns a session message into JSON bytes and back. The byte methods handle only the encoding and
 * leave the member names and rules to the object methods.
 */
#include "remote/wire/zorn_remote_message.h"

#include "remote/wire/wire_json.h"

QJsonObject ZornRemoteMessage::toJson() const {
    QJsonObject object{
        {QStringLiteral("sessionId"), sessionId},
        {QStringLiteral("text"), text},
    };
    // An empty list is still written, as [], so it stays distinct from no list.
    if (images) {
        object.insert(QStringLiteral("images"), WireJson::textArray(*images));
    }
    return object;
}

QByteArray ZornRemoteMessage::encoded() const {
    return WireJson::encode(toJson());
}

std::optional<ZornRemoteMessage> ZornRemoteMessage::fromJson(const QJsonObject &object) {
    WireJson::ObjectReader reader(object);
    // The reader gathers failures across all three reads, so ok() is asked only afterwards.
    ZornRemoteMessage message{
        reader.text(QStringLiteral("sessionId")),
        reader.text(QStringLiteral("text")),
        reader.optionalTextList(QStringLiteral("images")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return message;
}

std::optional<ZornRemoteMessage> ZornRemoteMessage::decode(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    return object ? fromJson(*object) : std::nullopt;
}
