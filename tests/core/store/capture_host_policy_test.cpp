/*
 * Checks which application identifiers are allowed to float and how the remembered application
 * follows activations. The policy is a plain lookup by identifier. The state returns that decision
 * from each activation, and its second argument marks the program's own activation, which leaves
 * the remembered identifier as it was.
 */
#include "store/capture_host_policy.h"

#include <gtest/gtest.h>

TEST(CaptureHostPolicyTest, MatchesIdentifiersExactly) {
    // Identifiers compare whole and by exact case, so a leading space or the bare prefix
    // "com.apple" does not match. That is why "kitty" and "net.kovidgoyal.kitty" both need to be
    // known.
    const struct {
        std::optional<QString> identifier;
        bool floats;
    } cases[] = {
        {QStringLiteral("com.apple.Terminal"), true},
        {QStringLiteral("com.openai.codex"), true},
        {QStringLiteral("org.alacritty"), true},
        {QStringLiteral("com.mitchellh.ghostty"), true},
        {QStringLiteral("net.kovidgoyal.kitty"), true},
        {QStringLiteral("com.github.wez.wezterm"), true},
        {QStringLiteral("kitty"), true},
        {QStringLiteral("org.wezfurlong.wezterm"), true},
        {QStringLiteral("org.gnome.Terminal"), true},
        {QStringLiteral("com.APPLE.terminal"), false},
        {QStringLiteral(" com.apple.Terminal"), false},
        {QStringLiteral("com.apple"), false},
        {QStringLiteral("org.mozilla.firefox"), false},
        {std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptureHostPolicy::shouldFloat(c.identifier), c.floats)
            << c.identifier.value_or("<none>").toStdString();
    }
}

TEST(CaptureHostPolicyTest, KeepsEveryMacIdentifier) {
    // New identifiers may be added freely, but removing one of these fails the test.
    for (const char *id :
         {"com.openai.codex", "com.anthropic.claudefordesktop", "com.apple.Terminal", "com.googlecode.iterm2",
          "dev.warp.Warp-Stable", "dev.warp.Warp-Beta", "dev.warp.Warp-Nightly", "org.alacritty"}) {
        EXPECT_TRUE(CaptureHostPolicy::supportedBundleIdentifiers().contains(QString::fromLatin1(id))) << id;
    }
}

TEST(CaptureHostStateTest, RemembersTheLastOtherApplication) {
    CaptureHostState state;
    EXPECT_FALSE(state.shouldFloat());
    EXPECT_FALSE(state.applicationDidActivate(QStringLiteral("app.pebblewright"), true));
    EXPECT_EQ(state.lastExternalBundleIdentifier, std::nullopt);

    EXPECT_TRUE(state.applicationDidActivate(QStringLiteral("com.apple.Terminal"), false));
    // The answer comes from the remembered Terminal, not from the identifier passed in.
    EXPECT_TRUE(state.applicationDidActivate(QStringLiteral("app.pebblewright"), true));
    EXPECT_EQ(state.lastExternalBundleIdentifier, QStringLiteral("com.apple.Terminal"));

    EXPECT_FALSE(state.applicationDidActivate(QStringLiteral("org.mozilla.firefox"), false));
    EXPECT_TRUE(state.applicationDidActivate(QStringLiteral("kitty"), false));
    // Another application without an identifier clears the memory; kitty is not kept, and the
    // state equals a new one.
    EXPECT_FALSE(state.applicationDidActivate(std::nullopt, false));
    EXPECT_EQ(state, CaptureHostState{});
}
