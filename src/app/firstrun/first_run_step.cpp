/*
 * Reads the opening step from the command line: finds the option, parses the argument after it
 * strictly and clamps the result. Each failure ends in step 0.
 */
#include "firstrun/first_run_step.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Accepts one optional sign and then digits only; spaces, an empty text or a lone sign give
// nullopt.
std::optional<std::int64_t> parseDecimal(const QString &text) {
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        index = 1;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side so the smallest 64-bit value still fits.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds
        // towards zero, which makes the limit exact for each digit.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits.
        if (value == lowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

} // namespace

int firstRunInitialStep(const QStringList &arguments) {
    const qsizetype index = arguments.indexOf(QStringLiteral("-firstrunStep"));
    if (index < 0 || index + 1 >= arguments.size()) {
        return 0;
    }
    const std::optional<std::int64_t> value = parseDecimal(arguments.at(index + 1));
    if (!value) {
        return 0;
    }
    // Clamped before narrowing, so "7" gives 2 and "-3" gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(*value, 0, 2));
}
