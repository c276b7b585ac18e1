/*
 * Turns the distance between two instants into words by taking the largest unit that fits and
 * cutting off the rest. The sign of the difference picks the past or future wording.
 */
#include "inbox/relative_date_text.h"

#include <array>
#include <cstdlib>

namespace {

struct Unit {
    qint64 seconds;
    const char *english;
    const char *chinese;
};

// Ordered from largest to smallest, since the loop takes the first unit that fits. Months count as
// 30 days and years as 365.
constexpr std::array<Unit, 6> units{{
    {365 * 86'400, "year", "年"},
    {30 * 86'400, "month", "个月"},
    {7 * 86'400, "week", "周"},
    {86'400, "day", "天"},
    {3'600, "hour", "小时"},
    {60, "minute", "分钟"},
}};

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now, AppLanguage language) {
    const bool chinese = language == AppLanguage::mandarin;
    const qint64 difference = now.toSecsSinceEpoch() - date.toSecsSinceEpoch();
    const bool past = difference >= 0;
    const qint64 magnitude = std::llabs(difference);
    if (magnitude < 60) {
        return chinese ? QStringLiteral("现在") : QStringLiteral("now");
    }
    // Named days go by elapsed seconds, not the calendar: 25 hours ago is "yesterday", 23 hours
    // ago stays "23 hours ago".
    if (magnitude >= 86'400 && magnitude < 2 * 86'400) {
        if (chinese) {
            return past ? QStringLiteral("昨天") : QStringLiteral("明天");
        }
        return past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow");
    }
    for (const Unit &unit : units) {
        if (magnitude < unit.seconds) {
            continue;
        }
        // Whole units only: 10 days is 864,000 seconds, which divided by a week's 604,800 gives 1,
        // so "1 week ago".
        const qint64 count = magnitude / unit.seconds;
        if (chinese) {
            return QString::number(count) + QString::fromUtf8(unit.chinese) +
                   (past ? QStringLiteral("前") : QStringLiteral("后"));
        }
        const QString amount = QString::number(count) + u' ' + QString::fromUtf8(unit.english) +
                               (count == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return chinese ? QStringLiteral("现在") : QStringLiteral("now");
}
