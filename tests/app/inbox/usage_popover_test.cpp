/*
 * Feeds usage snapshots to the popover and compares its visible texts, in order, with an English
 * and a Chinese list. The language comes from a stored preference, so it is set before a popover
 * is built and a fresh popover is made per language. A second test clicks the link and counts
 * calls of the action given to the constructor.
 */
#include "inbox/usage_popover.h"
#include "support/qt_printers.h"

#include "l10n/l10n.h"
#include "platform/user_defaults.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

CodexUsageWindow window(double used, std::optional<qint64> minutes) {
    return CodexUsageWindow{used, minutes, std::nullopt};
}

class UsagePopoverTest : public testing::Test {
protected:
    // Without this, the zh-Hans value left by the last table row would carry over into later
    // tests.
    void TearDown() override { UserDefaults::standard().remove(L10n::preferenceKey()); }
};

} // namespace

TEST_F(UsagePopoverTest, ShowsTitlesAndValuesForEachSnapshot) {
    struct Case {
        const char *name;
        std::optional<CodexUsageSnapshot> usage;
        bool loading;
        QStringList english;
        QStringList chinese;
    };
    // Lengths are minutes: 300 reads as "5h window", 10080 as "Weekly", while 90 stays "90m
    // window". An empty snapshot still shows the link, unlike no snapshot, and a snapshot outranks
    // the loading flag.
    const Case cases[] = {
        {"no snapshot, reading", std::nullopt, true, {"Reading usage…"}, {"正在读取用量…"}},
        {"no snapshot, idle", std::nullopt, false, {"Usage unavailable"}, {"用量暂不可用"}},
        {"both windows",
         CodexUsageSnapshot{window(42, 300), window(12.5, 10080)},
         false,
         {"5h window|42.0% used", "Weekly|12.5% used", "Open Codex"},
         {"5 小时|42.0% 已用", "每周|12.5% 已用", "打开 Codex"}},
        {"secondary only, still loading",
         CodexUsageSnapshot{std::nullopt, window(100, 90)},
         true,
         {"90m window|100.0% used", "Open Codex"},
         {"90 分钟|100.0% 已用", "打开 Codex"}},
        {"no windows", CodexUsageSnapshot{}, false, {"Open Codex"}, {"打开 Codex"}},
        {"no length, empty ring",
         CodexUsageSnapshot{window(0, std::nullopt), std::nullopt},
         false,
         {"Usage window|0.0% used", "Open Codex"},
         {"额度周期|0.0% 已用", "打开 Codex"}},
    };
    for (const auto &c : cases) {
        // The previous row ended with Chinese stored, so the English half has to clear it first.
        UserDefaults::standard().remove(L10n::preferenceKey());
        UsagePopover english({});
        english.setUsage(c.usage, c.loading);
        EXPECT_EQ(english.shownTexts(), c.english) << c.name;

        UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
        UsagePopover chinese({});
        chinese.setUsage(c.usage, c.loading);
        EXPECT_EQ(chinese.shownTexts(), c.chinese) << c.name;
    }
}

TEST_F(UsagePopoverTest, OpenCodexLinkRunsTheAction) {
    int opened = 0;
    UsagePopover popover([&] { ++opened; });
    popover.setUsage(CodexUsageSnapshot{window(5, 60), std::nullopt}, false);
    auto *link = popover.findChild<QPushButton *>(QStringLiteral("openCodex"));
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(opened, 1);
}
