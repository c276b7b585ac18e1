/*
 * Keeps the built-in note templates in both languages and joins a chosen one to the current draft.
 * The array order is the menu order.
 */
#include "capture/capture_templates.h"

#include "platform/text.h"

const std::array<CaptureTemplate, 3> &captureTemplates() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<CaptureTemplate, 3> templates = {{
        {QStringLiteral("今日待办 / 日程"),
         QStringLiteral("【今日计划】\n今日最重要的三件事：\n1. \n2. \n3. \n时间安排：\n需要跟进 / 等待："),
         QStringLiteral(
             "[Today's plan]\nTop three priorities:\n1. \n2. \n3. \nSchedule:\nFollow-ups / waiting on:")},
        {QStringLiteral("会议纪要 → 待办"),
         QStringLiteral("【会议跟进】\n会议 / 主题：\n关键结论：\n待办事项：\n- [ ] "
                        "事项｜负责人｜截止时间\n需要同步给："),
         QStringLiteral(
             "[Meeting follow-up]\nMeeting / topic:\nKey decisions:\nAction items:\n- [ ] Item | Owner | Due "
             "date\nShare with:")},
        {QStringLiteral("日报 / 周报"),
         QStringLiteral("【工作小结】\n已完成：\n结果 / 交付：\n遇到的问题：\n需要协助：\n下一步计划："),
         QStringLiteral(
             "[Work summary]\nCompleted:\nResults / deliverables:\nBlockers:\nHelp needed:\nNext steps:")},
    }};
    return templates;
}

QString insertTemplate(const QString &draft, const QString &templateText) {
    if (Text::isBlank(draft)) {
        return templateText;
    }
    // A draft "a" becomes "a", a blank line and the template; "a\n" gets the template on the very
    // next line.
    if (draft.endsWith(QLatin1Char('\n'))) {
        return draft + templateText;
    }
    return draft + QStringLiteral("\n\n") + templateText;
}
