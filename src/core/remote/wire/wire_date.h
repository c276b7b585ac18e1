#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

// Dates on the wire to the phone: a JSON number of seconds since 2001-01-01 00:00:00 UTC.
namespace WireDate {

double referenceSeconds(const QDateTime &date);
// A JSON number counted from 2001-01-01; none for any other JSON type or an instant too far off to hold.
std::optional<QDateTime> fromJson(const QJsonValue &value);

} // namespace WireDate
