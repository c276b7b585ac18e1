#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// Hash helpers for the value types: an absent optional hashes apart from any present value.
namespace ValueHash {

template <typename T> size_t optional(const std::optional<T> &value, size_t seed) {
    if (!value) {
        return qHash(0x5eedU, seed);
    }
    return qHash(*value, seed ^ 0x9e3779b9U);
}

inline size_t date(const QDateTime &value, size_t seed) {
    return qHash(value.isValid() ? value.toMSecsSinceEpoch() : qint64(-1), seed);
}

} // namespace ValueHash
