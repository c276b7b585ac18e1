/*
 * Extracts the account's usage from output that holds one JSON message per line. Each line is
 * first judged on its form, and lines that are unreadable or carry no wanted usage are skipped.
 * The first candidate ends the search, and only then are its values checked against their ranges.
 * A candidate with bad values thus fails the whole parse, even if a later line would have been
 * good.
 */
#include "store/codex_usage_snapshot.h"

#include "platform/json_decode.h"
#include "platform/text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

using JsonDecode::Decoded;
using JsonDecode::integerValue;
using JsonDecode::member;

// Checks types, not ranges: a usedPercent of 140 passes here and is refused later by inRange. Only
// usedPercent is required, but a present optional member of the wrong type rejects the window.
Decoded<CodexUsageWindow> decodeWindow(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    CodexUsageWindow window;
    const auto used = member(object, QStringLiteral("usedPercent"));
    if (!used || !used->isDouble()) {
        return std::nullopt;
    }
    window.usedPercent = used->toDouble();
    if (const auto duration = member(object, QStringLiteral("windowDurationMins"))) {
        const auto minutes = integerValue(*duration);
        if (!minutes) {
            return std::nullopt;
        }
        window.windowDurationMins = *minutes;
    }
    if (const auto resets = member(object, QStringLiteral("resetsAt"))) {
        if (!resets->isDouble()) {
            return std::nullopt;
        }
        window.resetsAt = resets->toDouble();
    }
    return window;
}

// One unreadable window makes the whole snapshot unreadable. An object with neither window still
// decodes, to an empty snapshot that parse turns into an error.
Decoded<CodexUsageSnapshot> decodeSnapshot(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    CodexUsageSnapshot snapshot;
    for (const auto &[name, field] :
         {std::pair{QStringLiteral("primary"), &CodexUsageSnapshot::primary},
          std::pair{QStringLiteral("secondary"), &CodexUsageSnapshot::secondary}}) {
        if (const auto window = member(object, name)) {
            auto decoded = decodeWindow(*window);
            if (!decoded) {
                return std::nullopt;
            }
            snapshot.*field = *decoded;
        }
    }
    return snapshot;
}

enum class LineResult {
    passOver,
    candidate,
};

// Reads one line as an envelope; a candidate only for a readable id-2 response with usage.
std::pair<LineResult, CodexUsageSnapshot> readLine(const QString &line) {
    constexpr std::pair passOver{LineResult::passOver, CodexUsageSnapshot{}};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return passOver;
    }
    const QJsonObject envelope = document.object();

    std::optional<qint64> id;
    if (const auto idValue = member(envelope, QStringLiteral("id"))) {
        id = integerValue(*idValue);
        if (!id) {
            return passOver; // unreadable line
        }
    }
    std::optional<CodexUsageSnapshot> rateLimits;
    // Holds three states: no map of limits, a map without "codex", and a map with it.
    std::optional<std::optional<CodexUsageSnapshot>> codexLimit; // outer: member present
    bool hasResult = false;
    if (const auto resultValue = member(envelope, QStringLiteral("result"))) {
        if (!resultValue->isObject()) {
            return passOver;
        }
        hasResult = true;
        const QJsonObject result = resultValue->toObject();
        if (const auto limits = member(result, QStringLiteral("rateLimits"))) {
            rateLimits = decodeSnapshot(*limits);
            if (!rateLimits) {
                return passOver;
            }
        }
        if (const auto byId = member(result, QStringLiteral("rateLimitsByLimitId"))) {
            if (!byId->isObject()) {
                return passOver;
            }
            const QJsonObject limitsById = byId->toObject();
            codexLimit = std::optional<CodexUsageSnapshot>{};
            // Limits other than "codex" are decoded only to check them, so one malformed entry
            // discards the whole line.
            for (auto it = limitsById.constBegin(); it != limitsById.constEnd(); ++it) {
                auto snapshot = decodeSnapshot(it.value());
                if (!snapshot) {
                    return passOver; // every member must be readable
                }
                if (it.key() == QLatin1String("codex")) {
                    *codexLimit = *snapshot;
                }
            }
        }
    }
    // An empty id compares unequal to 2, so messages without an id are passed over here too.
    if (id != 2 || !hasResult) {
        return passOver;
    }
    // With "codex" at 40 percent and the general limit at 70, the 40 is reported. The general
    // limit serves only when the map is absent or has no "codex" entry; a "codex" entry without
    // windows still wins, and parse then reports an error.
    if (codexLimit && *codexLimit) {
        return {LineResult::candidate, **codexLimit};
    }
    if (rateLimits) {
        return {LineResult::candidate, *rateLimits};
    }
    return passOver;
}

// Both 0 and 100 percent are accepted. The finite test matters for NaN, which would slip through
// the comparisons because each of them is false for it.
bool inRange(const CodexUsageWindow &window) {
    if (!std::isfinite(window.usedPercent) || window.usedPercent < 0 || window.usedPercent > 100) {
        return false;
    }
    // An absent duration is fine, but a present one must be at least 1 minute.
    if (window.windowDurationMins && *window.windowDurationMins <= 0) {
        return false;
    }
    if (window.resetsAt &&
        (!std::isfinite(*window.resetsAt) || *window.resetsAt < 0 || *window.resetsAt > 253402300799.0)) {
        return false;
    }
    return true;
}

} // namespace

std::expected<CodexUsageSnapshot, CodexUsageParseError> CodexUsageSnapshot::parse(const QByteArray &output) {
    // Invalid UTF-8 turns into replacement characters instead of failing, so damage in one line
    // does not stop the others from being read.
    const QString text = QString::fromUtf8(output);
    for (const QString &line : Text::splitLines(text)) {
        if (line.isEmpty()) {
            continue;
        }
        const auto [result, candidate] = readLine(line);
        if (result == LineResult::passOver) {
            continue;
        }
        // One window is enough; having neither counts as corrupt output, not as zero usage.
        if (!candidate.primary && !candidate.secondary) {
            return std::unexpected(CodexUsageParseError::readCorrupt);
        }
        for (const auto &window : {candidate.primary, candidate.secondary}) {
            if (window && !inRange(*window)) {
                return std::unexpected(CodexUsageParseError::readCorrupt);
            }
        }
        return candidate;
    }
    // Reached when no line was a candidate, which includes empty output.
    return std::unexpected(CodexUsageParseError::readCorrupt);
}
