#include "store/capture_host_policy.h"

namespace CaptureHostPolicy {

const QSet<QString> &supportedBundleIdentifiers() {
    // Function-local static: built once, on first use, from any thread.
    static const QSet<QString> identifiers{
        // macOS bundle identifiers.
        QStringLiteral("com.openai.codex"),
        QStringLiteral("com.anthropic.claudefordesktop"),
        QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.Warp-Stable"),
        QStringLiteral("dev.warp.Warp-Beta"),
        QStringLiteral("dev.warp.Warp-Nightly"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("net.kovidgoyal.kitty"),
        QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("org.alacritty"),
        // Linux: desktop-entry ids and WM_CLASS instance / class names.
        QStringLiteral("ghostty"),                // Ghostty WM_CLASS instance
        QStringLiteral("kitty"),                  // kitty desktop entry and WM_CLASS
        QStringLiteral("org.wezfurlong.wezterm"), // WezTerm desktop entry and WM_CLASS
        QStringLiteral("Alacritty"),              // Alacritty desktop entry and WM_CLASS
        QStringLiteral("dev.warp.Warp"),          // Warp desktop entry and WM_CLASS
        QStringLiteral("warp-terminal"),          // Warp's Debian package desktop entry
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("Gnome-terminal"),
        QStringLiteral("org.gnome.Console"),
        QStringLiteral("kgx"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("Xfce4-terminal"),
        QStringLiteral("com.gexperts.Tilix"),
        QStringLiteral("tilix"),
        QStringLiteral("terminator"),
        QStringLiteral("Terminator"),
        QStringLiteral("foot"),
        QStringLiteral("xterm"),
        QStringLiteral("XTerm"),
        QStringLiteral("org.codeberg.dnkl.foot"),
    };
    return identifiers;
}

bool shouldFloat(const std::optional<QString> &bundleIdentifier) {
    return bundleIdentifier && supportedBundleIdentifiers().contains(*bundleIdentifier);
}

} // namespace CaptureHostPolicy

bool CaptureHostState::applicationDidActivate(const std::optional<QString> &bundleIdentifier,
                                              bool isCurrentApplication) {
    if (!isCurrentApplication) {
        lastExternalBundleIdentifier = bundleIdentifier;
    }
    return shouldFloat();
}

bool CaptureHostState::shouldFloat() const {
    return CaptureHostPolicy::shouldFloat(lastExternalBundleIdentifier);
}
