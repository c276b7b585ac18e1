/*
 * Writes the outcome of a command as JSON and reads it back; a missing reply is allowed, any other
 * missing member makes the reading fail.
 */
#include "remote/wire/remote_command_result.h"

#include "remote/wire/wire_json.h"

QJsonObject RemoteCommandResult::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), WireJson::uuidValue(id)},
        {QStringLiteral("state"), rawValue(state)},
        {QStringLiteral("updatedAt"), WireJson::dateValue(updatedAt)},
    };
    if (reply) {
        object.insert(QStringLiteral("reply"), *reply);
    }
    return object;
}

QByteArray RemoteCommandResult::encoded() const {
    return WireJson::encode(toJson());
}

std::optional<RemoteCommandResult> RemoteCommandResult::fromJson(const QJsonObject &object) {
    WireJson::ObjectReader reader(object);
    const QUuid id = reader.uuid(QStringLiteral("id"));
    // A missing state makes the reader fail and also matches no name. An unknown name such as
    // "Delivered" leaves ok() true, so the test below needs both conditions.
    const auto state = remoteDeliveryStateFromRawValue(reader.text(QStringLiteral("state")));
    auto reply = reader.optionalText(QStringLiteral("reply"));
    const QDateTime updatedAt = reader.date(QStringLiteral("updatedAt"));
    if (!reader.ok() || !state) {
        return std::nullopt;
    }
    // The reader reports errors only through ok(), so the values are put together after that
    // check.
    return RemoteCommandResult{id, *state, std::move(reply), updatedAt};
}

std::optional<RemoteCommandResult> RemoteCommandResult::decode(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    return object ? fromJson(*object) : std::nullopt;
}
