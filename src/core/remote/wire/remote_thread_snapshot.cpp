/*
 * Writes one listed task as JSON and reads it back; the project directory is the only member that
 * may be missing.
 */
#include "remote/wire/remote_thread_snapshot.h"

#include "remote/wire/wire_json.h"

QJsonObject RemoteThreadSnapshot::toJson() const {
    // lastReply is written even when empty, because fromJson rejects an object without it.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("lastReply"), lastReply},
        {QStringLiteral("updatedAt"), WireJson::dateValue(updatedAt)},
        {QStringLiteral("executorID"), WireJson::uuidValue(executorID)},
    };
    if (projectDirectory) {
        object.insert(QStringLiteral("projectDirectory"), *projectDirectory);
    }
    return object;
}

QByteArray RemoteThreadSnapshot::encoded() const {
    return WireJson::encode(toJson());
}

std::optional<RemoteThreadSnapshot> RemoteThreadSnapshot::fromJson(const QJsonObject &object) {
    WireJson::ObjectReader reader(object);
    // The values follow the declaration order, and the strings among them could be swapped without
    // a compile error. Every member is read even after one has failed; the single ok() check below
    // covers them all.
    RemoteThreadSnapshot snapshot{
        reader.text(QStringLiteral("id")),
        reader.text(QStringLiteral("title")),
        reader.optionalText(QStringLiteral("projectDirectory")),
        reader.text(QStringLiteral("lastReply")),
        reader.date(QStringLiteral("updatedAt")),
        reader.uuid(QStringLiteral("executorID")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return snapshot;
}

std::optional<RemoteThreadSnapshot> RemoteThreadSnapshot::decode(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    return object ? fromJson(*object) : std::nullopt;
}
