/*
 * Pins how a template joins an existing draft and the exact wording of a few templates, so that a
 * change to either fails a direct comparison.
 */
#include "capture/capture_templates.h"

#include <gtest/gtest.h>

TEST(CaptureTemplates, InsertsAfterABlankLineOrReplacesABlankDraft) {
    const QString t = QStringLiteral("[T]\nbody");
    struct Case {
        QString draft;
        QString expected;
    };
    // Line breaks at the end of the draft are topped up to two: "idea" gains two, "idea\n" gains
    // one, "idea\n\n" none. Trailing spaces are kept and do not count as breaks.
    const Case cases[] = {
        {QString(), t},
        {QStringLiteral("  \n\t "), t}, // blank draft and its white space are replaced
        {QStringLiteral("idea"), QStringLiteral("idea\n\n") + t},
        {QStringLiteral("idea\n"), QStringLiteral("idea\n") + t},
        {QStringLiteral("idea\n\n"), QStringLiteral("idea\n\n") + t},
        {QStringLiteral("idea  "), QStringLiteral("idea  \n\n") + t},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(insertTemplate(c.draft, t), c.expected) << c.draft.toStdString();
    }
}

TEST(CaptureTemplates, KeepTheirExactTexts) {
    const auto &templates = captureTemplates();
    EXPECT_EQ(
        templates[0].english,
        QStringLiteral(
            "[Today's plan]\nTop three priorities:\n1. \n2. \n3. \nSchedule:\nFollow-ups / waiting on:"));
    EXPECT_EQ(templates[1].mandarin,
              QString::fromUtf8("【会议跟进】\n会议 / 主题：\n关键结论：\n待办事项：\n- [ ] "
                                "事项｜负责人｜截止时间\n需要同步给："));
    EXPECT_EQ(templates[2].menuTitle, QString::fromUtf8("日报 / 周报"));
    // Checked for every entry, whereas the comparisons above rely on fixed positions and fail if
    // the list is reordered.
    for (const auto &entry : templates) {
        EXPECT_FALSE(entry.mandarin.endsWith(QLatin1Char('\n')));
        EXPECT_FALSE(entry.english.endsWith(QLatin1Char('\n')));
    }
}
