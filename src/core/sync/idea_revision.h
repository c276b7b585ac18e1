#pragma once

#include "sync/shared_idea.h"

#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <optional>

// One immutable state of one idea, linked to the revisions of the same idea it supersedes.
struct IdeaRevision {
    QUuid id;
    QUuid deviceID;
    QList<QUuid> parents;
    SharedIdea idea;

    bool operator==(const IdeaRevision &) const = default;

    // {"id", "deviceID", "parents", "idea"}: the journal's revision object and
    // the payload of one cloud record.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    // All four members required, UUIDs readable; none otherwise.
    static std::optional<IdeaRevision> fromJson(const QJsonObject &object);
    static std::optional<IdeaRevision> fromJsonBytes(const QByteArray &bytes);
};

// The order of sync: ascending upper-case UUID text, which is the order of the
// UUIDs' 16 bytes read as unsigned numbers.
bool idLess(const QUuid &a, const QUuid &b);
