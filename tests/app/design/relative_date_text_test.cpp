/*
 * Runs one table of dates against a fixed moment and checks the wording in English and Chinese,
 * for the past and the future.
 */
#include "design/relative_date_text.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

TEST(RelativeDateText, NamesTheNearestWholeUnitInBothLanguages) {
    const QDateTime now = QDateTime(QDate(2026, 3, 18), QTime(15, 0));
    struct Case {
        QDateTime date;
        const char *english;
        const char *chinese;
    };
    // Amounts are whole units: 70 days, a little over two months, reads "2 months ago". One day or
    // one week back gets a phrase without a number.
    const QList<Case> cases{
        {now, "now", "现在"},
        {now.addSecs(-30), "30 seconds ago", "30秒钟前"},
        {now.addSecs(-60), "1 minute ago", "1分钟前"},
        {now.addSecs(-3 * 3600), "3 hours ago", "3小时前"},
        {now.addDays(-1), "yesterday", "昨天"},
        {now.addDays(-3), "3 days ago", "3天前"},
        {now.addDays(-9), "last week", "上周"},
        {now.addDays(-70), "2 months ago", "2个月前"},
        {now.addDays(-800), "2 years ago", "2年前"},
        {now.addSecs(2 * 3600), "in 2 hours", "2小时后"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(relativeDateText(testCase.date, now, AppLanguage::english), testCase.english);
        EXPECT_EQ(relativeDateText(testCase.date, now, AppLanguage::mandarin),
                  QString::fromUtf8(testCase.chinese));
    }
}

} // namespace
