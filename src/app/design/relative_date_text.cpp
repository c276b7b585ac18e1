/*
 * Turns the distance between two moments into a short phrase in English or Chinese. The sign of
 * the distance picks past or future, its size picks one unit and a whole count, and a count of one
 * is offered to the named forms before the general "count unit" pattern is used. Distances under
 * 24 hours are measured in elapsed seconds, longer ones in local calendar days.
 */
#include "design/relative_date_text.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The order matters: the values index the name tables of englishUnit() and chineseUnit().
enum class Unit { second, minute, hour, day, week, month, year };

QString englishUnit(Unit unit, qint64 count) {
    static const char *const names[] = {"second", "minute", "hour", "day", "week", "month", "year"};
    QString name = QString::fromLatin1(names[static_cast<int>(unit)]);
    return count == 1 ? name : name + QLatin1Char('s');
}

QString chineseUnit(Unit unit) {
    static const char16_t *const names[] = {u"秒钟", u"分钟", u"小时", u"天", u"周", u"个月", u"年"};
    return QString::fromUtf16(names[static_cast<int>(unit)]);
}

// "yesterday", "last week" and the like, for one unit back or ahead.
std::optional<QString> namedText(Unit unit, bool past, AppLanguage language) {
    const bool english = language == AppLanguage::english;
    switch (unit) {
    case Unit::day:
        return english ? (past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow"))
                       : (past ? QStringLiteral("昨天") : QStringLiteral("明天"));
    case Unit::week:
        return english ? (past ? QStringLiteral("last week") : QStringLiteral("next week"))
                       : (past ? QStringLiteral("上周") : QStringLiteral("下周"));
    case Unit::month:
        return english ? (past ? QStringLiteral("last month") : QStringLiteral("next month"))
                       : (past ? QStringLiteral("上个月") : QStringLiteral("下个月"));
    case Unit::year:
        return english ? (past ? QStringLiteral("last year") : QStringLiteral("next year"))
                       : (past ? QStringLiteral("去年") : QStringLiteral("明年"));
    default:
        // Seconds, minutes and hours have no name of their own, so the caller falls back to "1
        // hour ago".
        return std::nullopt;
    }
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now, AppLanguage language) {
    const bool english = language == AppLanguage::english;
    // An invalid date gives an empty text, not "now".
    if (!date.isValid()) {
        return QString();
    }
    // Positive when the date lies before now.
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const qint64 span = std::llabs(seconds);
    if (span < 1) {
        return english ? QStringLiteral("now") : QStringLiteral("现在");
    }

    Unit unit = Unit::second;
    qint64 count = span;
    if (span >= 86400) {
        // Whole calendar days, so that last evening reads "yesterday" this morning.
        const qint64 days = std::llabs(date.toLocalTime().date().daysTo(now.toLocalTime().date()));
        if (days < 7) {
            unit = Unit::day;
            // A day of 25 hours, when clocks go back, can hold both moments; the floor of one
            // avoids "0 days ago".
            count = std::max<qint64>(days, 1);
        } else if (days < 30) {
            unit = Unit::week;
            // Division rounds down: 13 days give 1 and read "last week", 14 give "2 weeks ago".
            count = days / 7;
        } else if (days < 365) {
            unit = Unit::month;
            // Months count as 30 days, so 364 days read "12 months ago" and 365 become "last
            // year".
            count = days / 30;
        } else {
            unit = Unit::year;
            count = days / 365;
        }
    } else if (span >= 3600) {
        unit = Unit::hour;
        count = span / 3600;
    } else if (span >= 60) {
        unit = Unit::minute;
        count = span / 60;
    }

    if (count == 1) {
        if (const auto named = namedText(unit, past, language)) {
            return *named;
        }
    }
    if (english) {
        const QString amount = QString::number(count) + QLatin1Char(' ') + englishUnit(unit, count);
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QString::number(count) + chineseUnit(unit) + (past ? QStringLiteral("前") : QStringLiteral("后"));
}
