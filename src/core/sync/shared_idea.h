#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The failures of idea sync; the store's apply step raises three of them.
enum class IdeaSyncError {
    invalidRevision,
    inconsistentRevision,
    unsupportedJournal,
    unavailableAccount,
    oversizedNote,
    synchronizationInProgress,
    protectedLocalNote,
    accountChanged,
};

// One idea as the store and idea sync exchange it. Dates are kept to the
// millisecond, as the store keeps them, so an idea read back from the store
// compares equal to the one that was applied.
struct SharedIdea {
    QUuid id;
    QString text;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool archived = false;

    // Texts compare as canonically equivalent Unicode; dates as instants.
    bool operator==(const SharedIdea &other) const;
    // What the user sees of it alike: the text (canonically equivalent) and
    // whether it is archived; ids and dates aside.
    bool sameContent(const SharedIdea &other) const;
    // The text alone, canonically equivalent.
    bool sameText(const SharedIdea &other) const;

    // JSON object with "id" (upper-case UUID), "text", "createdAt", "updatedAt"
    // (seconds since 2001-01-01 00:00:00 UTC) and "archived".
    QJsonObject toJson() const;
    // All five members required, of the right type, "id" a UUID; none otherwise.
    static std::optional<SharedIdea> fromJson(const QJsonObject &object);

    // Seconds since 2001-01-01 00:00:00 UTC, the instants of the sync records.
    static double referenceSeconds(const QDateTime &date);
    static QDateTime fromReferenceSeconds(double seconds);
};

size_t qHash(const SharedIdea &idea, size_t seed = 0);
