/*
 * Checks SharedIdea as a value and as JSON. Ideas are equal and hash alike when their texts are
 * canonically equivalent, and what toJson() writes reads back as an equal idea. Each refusal
 * starts from one valid object and spoils a single member, so it can only come from that member.
 */
#include "sync/shared_idea.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The odd milliseconds would expose a round trip that cuts instants to whole seconds.
SharedIdea sample() {
    return SharedIdea{QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")),
                      QString::fromUtf8("Caf\u00e9"),
                      QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
                      QDateTime::fromMSecsSinceEpoch(1'700'000'500'456, Qt::UTC), true};
}

} // namespace

TEST(SharedIdeaTest, EqualityUsesCanonicalTextAndEveryField) {
    SharedIdea decomposed = sample();
    // Five code points against four in sample(): an e with a combining accent, which NFC composes
    // to the same text.
    decomposed.text = QString::fromUtf8("Cafe\u0301");
    EXPECT_EQ(sample(), decomposed);
    EXPECT_EQ(qHash(sample()), qHash(decomposed));

    SharedIdea other = sample();
    other.archived = false;
    EXPECT_NE(sample(), other);
    other = sample();
    other.updatedAt = other.updatedAt.addMSecs(1);
    EXPECT_NE(sample(), other);
}

TEST(SharedIdeaTest, JsonRoundTripsAndRequiresEveryMember) {
    const QJsonObject json = sample().toJson();
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(),
              QStringLiteral("11111111-2222-3333-4444-555555555555"));
    // Seconds are counted from 978307200 after the Unix epoch, so this instant is written as
    // 721692800.123.
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("createdAt")).toDouble(), 1'700'000'000.123 - 978'307'200.0);
    EXPECT_EQ(SharedIdea::fromJson(json), sample());

    for (const char *key : {"id", "text", "createdAt", "updatedAt", "archived"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(key));
        EXPECT_FALSE(SharedIdea::fromJson(missing).has_value()) << key;
    }
    QJsonObject badId = json;
    // QUuid::fromString also reads the braced spelling, so parsing alone would let this through.
    badId.insert(QStringLiteral("id"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_FALSE(SharedIdea::fromJson(badId).has_value());
    QJsonObject badType = json;
    badType.insert(QStringLiteral("archived"), 1);
    EXPECT_FALSE(SharedIdea::fromJson(badType).has_value());

    // An instant whose milliseconds do not fit in 64 bits is refused, not wrapped around.
    for (const double seconds : {1e300, -1e300, 1e16}) {
        QJsonObject farOff = json;
        farOff.insert(QStringLiteral("updatedAt"), seconds);
        EXPECT_FALSE(SharedIdea::fromJson(farOff).has_value()) << seconds;
    }
}
