/*
 * Reads JSON members and whole numbers without converting from other types.
 */
#include "platform/json_decode.h"

#include <cmath>

namespace JsonDecode {

std::optional<QJsonValue> member(const QJsonObject &object, const QString &name) {
    const auto it = object.constFind(name);
    if (it == object.constEnd() || it->isNull()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<qint64> integerValue(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The lower bound, -2^63, fits and is let through; 2^63 is one too many, hence >=.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18) {
        return std::nullopt;
    }
    // Taken from the value, not from `number`: a double drops low digits past 2^53.
    return value.toInteger();
}

} // namespace JsonDecode
