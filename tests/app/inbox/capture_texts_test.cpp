/*
 * Pins the exact wording CaptureTexts produces for routes, idea titles and task pickers, mostly by
 * running tables of inputs against literal expected strings. The fixture clears the stored
 * language preference around each test, so the English expectations hold until a test switches to
 * Chinese itself.
 */
#include "inbox/capture_texts.h"
#include "support/qt_printers.h"

#include "l10n/l10n.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

namespace {

// The result always holds a value, so s("") is a present but empty string, a different case from
// std::nullopt.
std::optional<QString> s(const char *text) {
    return QString::fromUtf8(text);
}

class CaptureTextsTest : public testing::Test {
protected:
    // Clearing here as well as in TearDown keeps a language stored before the test from changing
    // the expected texts.
    void SetUp() override { UserDefaults::standard().remove(L10n::preferenceKey()); }
    void TearDown() override { UserDefaults::standard().remove(L10n::preferenceKey()); }
    void useChinese() { UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans")); }
};

CaptureItem captureWith(std::optional<QString> sourceID, std::optional<QString> sourceTitle,
                        std::optional<QString> targetID, std::optional<QString> targetTitle) {
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.sourceThreadID = std::move(sourceID);
    item.sourceTitle = std::move(sourceTitle);
    item.targetThreadID = std::move(targetID);
    item.targetTitle = std::move(targetTitle);
    return item;
}

} // namespace

TEST_F(CaptureTextsTest, RouteLabelTrimsTitleAndShortensId) {
    struct Case {
        std::optional<QString> title;
        std::optional<QString> id;
        std::optional<QString> expected;
    };
    // Ids are cut to eight characters, so "0123456789" becomes "01234567" while "abc" stays whole.
    // The untitled placeholder needs an id beside it: a blank title with an empty id gives no
    // label at all.
    const Case cases[] = {
        {s("  Fix login \n"), s("0123456789"), s("Fix login · 01234567")},
        {std::nullopt, s("abc"), s("Untitled task · abc")},
        {s("  "), s(""), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {s(" Solo "), std::nullopt, s("Solo")},
        {s("Solo"), s(""), s("Solo")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptureTexts::routeLabel(c.title, c.id), c.expected);
    }
}

TEST_F(CaptureTextsTest, RouteDescriptionCombinesBothEnds) {
    struct Case {
        CaptureItem capture;
        QString english;
    };
    // In the second row " A " trims to "A", so both ends get the same label and it is shown once,
    // without an arrow.
    const Case cases[] = {
        {captureWith(s("aaaaaaaaaa"), s("A"), std::nullopt, std::nullopt), "A · aaaaaaaa"},
        {captureWith(s("aaaaaaaaaa"), s("A"), s("aaaaaaaaaa"), s(" A ")), "A · aaaaaaaa"},
        {captureWith(s("aaaa"), s("A"), s("bbbb"), s("B")), QString::fromUtf8("A · aaaa → B · bbbb")},
        {captureWith(std::nullopt, std::nullopt, s("bbbb"), s("B")), "Target: B · bbbb"},
        {captureWith(std::nullopt, s(" "), std::nullopt, std::nullopt), "No linked Codex task"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptureTexts::routeDescription(c.capture), c.english);
    }
    // Switched only after the English loop. The rows below are picked by index, so reordering the
    // table changes what they check.
    useChinese();
    EXPECT_EQ(CaptureTexts::routeDescription(cases[3].capture), QString::fromUtf8("目标: B · bbbb"));
    EXPECT_EQ(CaptureTexts::routeDescription(cases[4].capture), QString::fromUtf8("未关联 Codex 任务"));
}

TEST_F(CaptureTextsTest, DetailTitleTakesFirstNonEmptyLine) {
    const QString hundred(100, QLatin1Char('x'));
    struct Case {
        QString text;
        QString expected;
    };
    // Zero-length lines are skipped, but a line of spaces counts as the first line and trims to
    // nothing, so "word" is never reached. Lines split at \n alone, which leaves the \r in "a\r".
    const Case cases[] = {
        {"   \nword", "Empty idea"},
        {"\n\n  spaced words  \nrest", "spaced words"},
        {hundred, QString(80, QLatin1Char('x'))},
        {"", "Empty idea"},
        {"a\r\nb", "a\r"},
        {"\tTabbed\t", "Tabbed"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptureTexts::detailTitle(c.text), c.expected) << c.text.toStdString();
    }
    // Unlike detailTitle, rowTitle uses the placeholder only for text of length zero and returns
    // blanks unchanged.
    EXPECT_EQ(CaptureTexts::rowTitle(""), "Empty idea");
    EXPECT_EQ(CaptureTexts::rowTitle("   "), "   ");
}

TEST_F(CaptureTextsTest, PickerAndRouteOptionTitlesDescribeTheTask) {
    const QList<WorkContextItem> contexts = {
        {"thread-one-id", "Live", QStringLiteral("/home/me/proj"), std::nullopt, false, true, {}},
        {"gone-task-id", "Gone", std::nullopt, std::nullopt, false, false, {}},
    };
    const auto *live = CaptureTexts::findContext(contexts, s("thread-one-id"));
    const auto *gone = CaptureTexts::findContext(contexts, s("gone-task-id"));
    ASSERT_NE(live, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(CaptureTexts::findContext(contexts, s("missing")), nullptr);

    // A stored title wins over the task's own once trimmed; a blank one falls back to the task.
    EXPECT_EQ(CaptureTexts::pickerDisplayTitle(s(" Stored "), live), "Stored");
    EXPECT_EQ(CaptureTexts::pickerDisplayTitle(s(" "), gone), "Gone");
    EXPECT_EQ(CaptureTexts::pickerDisplayTitle(std::nullopt, nullptr), "Unassigned");

    EXPECT_EQ(CaptureTexts::pickerMetadata(std::nullopt, nullptr), "No task selected");
    EXPECT_EQ(CaptureTexts::pickerMetadata(s("thread-one-id"), live), "proj · thread-o");
    EXPECT_EQ(CaptureTexts::pickerMetadata(s("gone-task-id"), gone),
              "No project directory · gone-tas · Unavailable");
    // With no matching task the id is still shortened, but nothing is said about availability.
    EXPECT_EQ(CaptureTexts::pickerMetadata(s("missing-id-123"), nullptr), "No project directory · missing-");

    // The title passed in is kept even though the matching task is called "Live". An id without a
    // match, like "abc" below, gets no project part.
    EXPECT_EQ(CaptureTexts::routeOptionTitle("thread-one-id", "Fallback", contexts),
              QString::fromUtf8("Fallback — proj · thread-o"));
    EXPECT_EQ(CaptureTexts::routeOptionTitle("gone-task-id", "G", contexts),
              QString::fromUtf8("G — No project directory · gone-tas · Unavailable"));
    EXPECT_EQ(CaptureTexts::routeOptionTitle("abc", "Short", contexts), "Short · abc");
}
