#pragma once

#include <QString>

#include <optional>

namespace RemoteRoutePath {

// Drops the route's prefix and suffix from the path and percent-decodes the rest; none
// when the rest is empty or does not decode ("%" without two hex digits, not UTF-8).
// "+" is kept as it is, and a decoded "/" stays part of the id.
std::optional<QString> routeId(const QString &path, const QString &prefix, const QString &suffix = {});
// Strict percent-decoding of a path piece.
std::optional<QString> percentDecoded(const QString &text);

} // namespace RemoteRoutePath
