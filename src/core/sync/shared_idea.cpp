/*
 * Compares, hashes and converts ideas between their fields and JSON. Text equality is decided on
 * normalized Unicode, so a precomposed letter equals the same letter followed by a combining mark,
 * and qHash must follow the rule operator== uses. Dates become JSON numbers through
 * referenceSeconds and return through fromReferenceSeconds, which relies on fromJson having
 * checked the range first.
 */
#include "sync/shared_idea.h"

#include "platform/uuid.h"

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceEpochMs = 978307200000;

// About 300,000 years either way: any real instant, and milliseconds that still fit in 64 bits.
bool isPlausibleInstant(double seconds) {
    // At the limit, 1e13 seconds are 1e16 milliseconds, far below the 9.2e18 that qint64 holds, so
    // neither the rounding nor the added epoch can overflow.
    return std::isfinite(seconds) && std::fabs(seconds) <= 1e13;
}

} // namespace

bool SharedIdea::sameContent(const SharedIdea &other) const {
    return archived == other.archived && sameText(other);
}

bool SharedIdea::sameText(const SharedIdea &other) const {
    // Identical strings skip the costly normalization. Composed form here and decomposed form in
    // operator== give the same verdict, as both define canonical equivalence.
    return text == other.text || text.normalized(QString::NormalizationForm_C) ==
                                     other.text.normalized(QString::NormalizationForm_C);
}

bool SharedIdea::operator==(const SharedIdea &other) const {
    return id == other.id && createdAt == other.createdAt && updatedAt == other.updatedAt &&
           archived == other.archived &&
           (text == other.text || text.normalized(QString::NormalizationForm_D) ==
                                      other.text.normalized(QString::NormalizationForm_D));
}

double SharedIdea::referenceSeconds(const QDateTime &date) {
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime SharedIdea::fromReferenceSeconds(double seconds) {
    // Rounds because the product can fall just short of a whole millisecond: 1.005 * 1000.0 is
    // 1004.9999999999999, which truncation would turn into 1004 instead of 1005.
    const auto ms = static_cast<qint64>(std::llround(seconds * 1000.0)) + referenceEpochMs;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QJsonObject SharedIdea::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), Uuid::format(id)},
        {QStringLiteral("text"), text},
        {QStringLiteral("createdAt"), referenceSeconds(createdAt)},
        {QStringLiteral("updatedAt"), referenceSeconds(updatedAt)},
        {QStringLiteral("archived"), archived},
    };
}

std::optional<SharedIdea> SharedIdea::fromJson(const QJsonObject &object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    const QJsonValue updatedAt = object.value(QStringLiteral("updatedAt"));
    const QJsonValue archived = object.value(QStringLiteral("archived"));
    if (!id.isString() || !text.isString() || !createdAt.isDouble() || !updatedAt.isDouble() ||
        !archived.isBool()) {
        return std::nullopt;
    }
    const auto uuid = Uuid::parse(id.toString());
    // Must come before the conversion below, since llround has no defined result for NaN or a
    // value out of range.
    if (!uuid || !isPlausibleInstant(createdAt.toDouble()) || !isPlausibleInstant(updatedAt.toDouble())) {
        return std::nullopt;
    }
    return SharedIdea{*uuid, text.toString(), fromReferenceSeconds(createdAt.toDouble()),
                      fromReferenceSeconds(updatedAt.toDouble()), archived.toBool()};
}

size_t qHash(const SharedIdea &idea, size_t seed) {
    // Ideas that compare equal must hash alike, so the text is normalized and the dates enter as
    // instants, whatever their time zone. A change to operator== needs the matching change here.
    return qHashMulti(seed, idea.id, idea.text.normalized(QString::NormalizationForm_D),
                      idea.createdAt.toMSecsSinceEpoch(), idea.updatedAt.toMSecsSinceEpoch(), idea.archived);
}
