/*
 * Turns raw usage figures into ring progress and display text, without keeping any state.
 */
#include "inbox/usage_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace UsageFormat {

double progress(double usedPercent) {
    const double value = usedPercent / 100.0;
    // std::clamp would pass NaN through, since its ordering comparisons are false for NaN.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

QString percentNumber(double usedPercent) {
    char buffer[64];
    // Plain digits from 1e-4 up to 2^54, an exponent only outside: the plain shortest form
    // would write 0.0005 as "5e-04" and 100000 as "1e+05".
    const double magnitude = std::fabs(usedPercent);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude <= 0x1p54);
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // It adds no terminating null, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, usedPercent,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 42 becomes "42.0", while 12.5 stays as it is; the finite check keeps "inf" from becoming
    // "inf.0".
    if (std::isfinite(usedPercent) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString windowTitle(std::optional<qint64> windowDurationMins, bool mandarin) {
    if (!windowDurationMins) {
        return mandarin ? QStringLiteral("额度周期") : QStringLiteral("Usage window");
    }
    const qint64 minutes = *windowDurationMins;
    // Seven days; tested first because 10080 divides by 60 and would otherwise read "168h window".
    if (minutes == 10080) {
        return mandarin ? QStringLiteral("每周") : QStringLiteral("Weekly");
    }
    // 90 gives "90m window"; 300 passes on and gives "5h window".
    if (minutes % 60 != 0) {
        return QString::number(minutes) + (mandarin ? QStringLiteral(" 分钟") : QStringLiteral("m window"));
    }
    return QString::number(minutes / 60) + (mandarin ? QStringLiteral(" 小时") : QStringLiteral("h window"));
}

} // namespace UsageFormat
