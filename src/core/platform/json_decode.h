#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict reading of JSON we did not write: a member that is missing or null is
// absent, one of the wrong type makes the whole value unreadable.
namespace JsonDecode {

// One decode step: a value, or none when the input is unreadable.
template <typename T> using Decoded = std::optional<T>;

// The member, or none when it is missing or null.
std::optional<QJsonValue> member(const QJsonObject &object, const QString &name);
// A JSON number that is a whole number a signed 64-bit integer holds; anything else is none.
std::optional<qint64> integerValue(const QJsonValue &value);

} // namespace JsonDecode
