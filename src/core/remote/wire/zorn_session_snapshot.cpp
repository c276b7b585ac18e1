/*
 * Converts a session to JSON and back, and hashes it for Qt's hash containers. Reading checks
 * every member before it builds the struct, so a partly filled snapshot is never returned. The
 * hash draws on the same fields that equality compares.
 */
#include "remote/wire/zorn_session_snapshot.h"

#include "platform/json_decode.h"
#include "remote/wire/wire_date.h"

QJsonObject ZornSessionSnapshot::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("projectDirectory"), projectDirectory},
        {QStringLiteral("updatedAt"), WireDate::referenceSeconds(updatedAt)},
        {QStringLiteral("isSubagent"), isSubagent},
    };
    if (parentSessionID) {
        object.insert(QStringLiteral("parentSessionID"), *parentSessionID);
    }
    return object;
}

std::optional<ZornSessionSnapshot> ZornSessionSnapshot::fromJson(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = JsonDecode::member(object, QStringLiteral("id"));
    const auto title = JsonDecode::member(object, QStringLiteral("title"));
    const auto projectDirectory = JsonDecode::member(object, QStringLiteral("projectDirectory"));
    const auto updatedAt = JsonDecode::member(object, QStringLiteral("updatedAt"));
    const auto isSubagent = JsonDecode::member(object, QStringLiteral("isSubagent"));
    const auto parent = JsonDecode::member(object, QStringLiteral("parentSessionID"));
    // A missing parent passes, but a present one must be text. The date is checked here only for
    // presence, because WireDate::fromJson judges its form below.
    if (!id || !id->isString() || !title || !title->isString() || !projectDirectory ||
        !projectDirectory->isString() || !updatedAt || !isSubagent || !isSubagent->isBool() ||
        (parent && !parent->isString())) {
        return std::nullopt;
    }
    const auto date = WireDate::fromJson(*updatedAt);
    if (!date) {
        return std::nullopt;
    }
    // Filled by position, so this order must follow the field declarations.
    ZornSessionSnapshot snapshot{id->toString(), title->toString(),    projectDirectory->toString(),
                                 *date,          isSubagent->toBool(), std::nullopt};
    if (parent) {
        snapshot.parentSessionID = parent->toString();
    }
    return snapshot;
}

size_t qHash(const ZornSessionSnapshot &snapshot, size_t seed) {
    // Equal date-times may differ in time zone, so the instant in milliseconds is hashed to give
    // equal snapshots equal hashes. The final flag tells an absent parent from an empty one, which
    // value_or alone would merge.
    return qHashMulti(seed, snapshot.id, snapshot.title, snapshot.projectDirectory,
                      snapshot.updatedAt.toMSecsSinceEpoch(), snapshot.isSubagent,
                      snapshot.parentSessionID.value_or(QString()), snapshot.parentSessionID.has_value());
}
