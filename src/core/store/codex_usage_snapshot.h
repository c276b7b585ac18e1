#pragma once

#include <QByteArray>

#include <expected>
#include <optional>

// One usage window of the Codex account.
struct CodexUsageWindow {
    double usedPercent = 0;
    std::optional<qint64> windowDurationMins;
    // Seconds since 1970-01-01 00:00:00 UTC.
    std::optional<double> resetsAt;

    bool operator==(const CodexUsageWindow &) const = default;
};

// The single failure of the parse: the output held no usable, in-range usage.
enum class CodexUsageParseError {
    readCorrupt,
};

// The Codex account's usage as the app-server reports it.
struct CodexUsageSnapshot {
    std::optional<CodexUsageWindow> primary;
    std::optional<CodexUsageWindow> secondary;

    bool operator==(const CodexUsageSnapshot &) const = default;

    // Reads the app-server's whole standard output: the first id-2 response that
    // carries usage (the "codex" limit before the general one) decides.
    static std::expected<CodexUsageSnapshot, CodexUsageParseError> parse(const QByteArray &output);
};
