/*
 * Turns revisions into JSON and back and gives their ids a fixed order. Reading is strict:
 * fromJsonBytes takes one JSON object and hands it to fromJson, which gives a revision only if
 * every member has the right type and parses. The bytes come from SyncJsonWriter and not from
 * toJson, so a change to the members has to be made in both writers and in fromJson.
 */
#include "sync/idea_revision.h"

#include "platform/uuid.h"
#include "sync/sync_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <tuple>

QJsonObject IdeaRevision::toJson() const {
    QJsonArray parentTexts;
    for (const QUuid &parent : parents) {
        parentTexts.append(Uuid::format(parent));
    }
    return QJsonObject{
        {QStringLiteral("id"), Uuid::format(id)},
        {QStringLiteral("deviceID"), Uuid::format(deviceID)},
        {QStringLiteral("parents"), parentTexts},
        {QStringLiteral("idea"), idea.toJson()},
    };
}

QByteArray IdeaRevision::toJsonBytes() const {
    QByteArray out;
    SyncJsonWriter::appendRevision(out, *this);
    return out;
}

std::optional<IdeaRevision> IdeaRevision::fromJson(const QJsonObject &object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue deviceID = object.value(QStringLiteral("deviceID"));
    const QJsonValue parents = object.value(QStringLiteral("parents"));
    const QJsonValue idea = object.value(QStringLiteral("idea"));
    // Types are tested first because toString, toArray and toObject quietly give empty values for
    // a wrong type.
    if (!id.isString() || !deviceID.isString() || !parents.isArray() || !idea.isObject()) {
        return std::nullopt;
    }
    IdeaRevision revision;
    const auto parsedID = Uuid::parse(id.toString());
    const auto parsedDevice = Uuid::parse(deviceID.toString());
    const auto parsedIdea = SharedIdea::fromJson(idea.toObject());
    if (!parsedID || !parsedDevice || !parsedIdea) {
        return std::nullopt;
    }
    revision.id = *parsedID;
    revision.deviceID = *parsedDevice;
    revision.idea = *parsedIdea;
    const QJsonArray parentArray = parents.toArray();
    revision.parents.reserve(parentArray.size());
    for (const QJsonValue &parent : parentArray) {
        // One unreadable parent rejects the whole revision, so no link to an earlier state is lost
        // silently. An empty list is accepted, and order and duplicates are kept.
        const auto parsed = parent.isString() ? Uuid::parse(parent.toString()) : std::nullopt;
        if (!parsed) {
            return std::nullopt;
        }
        revision.parents.append(*parsed);
    }
    return revision;
}

std::optional<IdeaRevision> IdeaRevision::fromJsonBytes(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}

bool idLess(const QUuid &a, const QUuid &b) {
    // Compared field by field because QUuid's own operator looks at the variant first. The fields
    // are unsigned: 0000000A-… comes before 000000F0-…, as 10 is less than 240.
    return std::tie(a.data1, a.data2, a.data3, a.data4[0], a.data4[1], a.data4[2], a.data4[3], a.data4[4],
                    a.data4[5], a.data4[6],
                    a.data4[7]) < std::tie(b.data1, b.data2, b.data3, b.data4[0], b.data4[1], b.data4[2],
                                           b.data4[3], b.data4[4], b.data4[5], b.data4[6], b.data4[7]);
}
