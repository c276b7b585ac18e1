/*
 * Checks that Mac key glyphs inside a sentence become Linux key names while the other text stays.
 */
#include "design/shortcut_glyphs.h"

#include <gtest/gtest.h>

TEST(ShortcutGlyphs, SpellTheKeysAsThisDesktopDoes) {
    struct Case {
        const char *glyphs;
        const char *expected;
    };
    // "⌥⌘↩" becomes "Ctrl+Alt+↩", with Ctrl moved first, and the space in "⌘ ↩" gives way to the
    // plus sign.
    const Case cases[] = {
        {"⌘↩ Save · ⌥⌘↩ Queue · ⌘N New", "Ctrl+↩ Save · Ctrl+Alt+↩ Queue · Ctrl+N New"},
        {"⌘ ↩ 保存　·　⌃⌥Space 随时唤起面板", "Ctrl+↩ 保存　·　Ctrl+Alt+Space 随时唤起面板"},
        {"Press ⌃⌥Space, write a line", "Press Ctrl+Alt+Space, write a line"},
        {"no keys here", "no keys here"},
        {"⌘", "Ctrl+"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(linuxShortcutGlyphs(QString::fromUtf8(c.glyphs)), QString::fromUtf8(c.expected))
            << c.glyphs;
    }
}
