/*
 * Writes a phone command as a JSON object and reads it back, leaving dates, UUIDs and the tracking
 * of read errors to WireJson.
 */
#include "remote/wire/remote_command.h"

#include "remote/wire/wire_json.h"

QJsonObject RemoteCommand::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), WireJson::uuidValue(id)},
        {QStringLiteral("phoneID"), WireJson::uuidValue(phoneID)},
        {QStringLiteral("executorID"), WireJson::uuidValue(executorID)},
        {QStringLiteral("threadID"), threadID},
        {QStringLiteral("text"), text},
        {QStringLiteral("createdAt"), WireJson::dateValue(createdAt)},
    };
    // An absent list is left out and an empty one is written as [], so reading back keeps the two
    // apart.
    if (images) {
        object.insert(QStringLiteral("images"), WireJson::textArray(*images));
    }
    return object;
}

QByteArray RemoteCommand::encoded() const {
    return WireJson::encode(toJson());
}

std::optional<RemoteCommand> RemoteCommand::fromJson(const QJsonObject &object) {
    WireJson::ObjectReader reader(object);
    // The values must follow the declaration order: the three UUIDs could be swapped without a
    // compile error. A failed read puts a default value here, which is why ok() is checked before
    // the command is handed out.
    RemoteCommand command{
        reader.uuid(QStringLiteral("id")),         reader.uuid(QStringLiteral("phoneID")),
        reader.uuid(QStringLiteral("executorID")), reader.text(QStringLiteral("threadID")),
        reader.text(QStringLiteral("text")),       reader.optionalTextList(QStringLiteral("images")),
        reader.date(QStringLiteral("createdAt")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return command;
}

std::optional<RemoteCommand> RemoteCommand::decode(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    return object ? fromJson(*object) : std::nullopt;
}
