/*
 * Checks where the 520 by 280 capture panel lands for a given pointer, screen list and pair of
 * fallback indexes, without needing real screens.
 */
#include "capture/panel_placement.h"

#include <gtest/gtest.h>

TEST(CapturePanelPlacement, CentresNearTheTopOfTheScreenUnderThePointer) {
    // Left screen has a 28-pixel top bar; the right one sits beside it with a dock on its left.
    const std::vector<PanelScreen> screens = {
        {QRect(0, 0, 1920, 1080), QRect(0, 28, 1920, 1052)},
        {QRect(1920, 0, 2560, 1440), QRect(1984, 0, 2496, 1440)},
    };
    struct Case {
        const char *name;
        QPoint pointer;
        std::optional<std::size_t> panelScreen;
        std::optional<std::size_t> primary;
        QRect expected;
    };
    // Offsets count from each screen's second rectangle. First screen: x is (1920 - 520) / 2 =
    // 700, y is 28 + 72 = 100. Second: x is 1984 + (2496 - 520) / 2 = 2972. Index 5 is beyond the
    // two screens, so the primary index decides.
    const Case cases[] = {
        {"pointer on first", QPoint(10, 10), 1, 1, QRect(700, 100, 520, 280)},
        {"pointer on second", QPoint(3000, 700), 0, 0, QRect(1984 + 988, 72, 520, 280)},
        {"pointer outside, panel screen", QPoint(-50, -50), 1, 0, QRect(1984 + 988, 72, 520, 280)},
        {"pointer outside, primary", QPoint(-50, -50), std::nullopt, 0, QRect(700, 100, 520, 280)},
        {"pointer outside, stale panel index", QPoint(-50, -50), 5, 1, QRect(1984 + 988, 72, 520, 280)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(capturePanelFrame(c.pointer, screens, c.panelScreen, c.primary), c.expected) << c.name;
    }
}

TEST(CapturePanelPlacement, NoScreenGivesTheOrigin) {
    EXPECT_EQ(capturePanelFrame(QPoint(5, 5), {}, std::nullopt, std::nullopt), QRect(0, 0, 520, 280));
}
