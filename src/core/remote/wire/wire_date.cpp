#include "remote/wire/wire_date.h"

#include <cmath>

namespace WireDate {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceEpochMs = 978307200000;

} // namespace

double referenceSeconds(const QDateTime &date) {
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

std::optional<QDateTime> fromJson(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double seconds = value.toDouble();
    // About 300,000 years either way: any real instant, and milliseconds that still fit in 64 bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13) {
        return std::nullopt;
    }
    const auto ms = static_cast<qint64>(std::llround(seconds * 1000.0)) + referenceEpochMs;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace WireDate
