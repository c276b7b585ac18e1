#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Which front applications make the capture panel float: the Codex and Claude
// desktop applications and terminal programs. Identifiers are the macOS bundle
// identifiers plus the Linux desktop-entry ids and WM_CLASS names of the same
// applications, matched exactly (case-sensitive, untrimmed).
namespace CaptureHostPolicy {

const QSet<QString> &supportedBundleIdentifiers();
bool shouldFloat(const std::optional<QString> &bundleIdentifier);

} // namespace CaptureHostPolicy

// Remembers the last application other than this one that came to the front.
struct CaptureHostState {
    std::optional<QString> lastExternalBundleIdentifier;

    // Records an activation (this application's own activations change nothing)
    // and answers whether the panel should now float.
    bool applicationDidActivate(const std::optional<QString> &bundleIdentifier, bool isCurrentApplication);
    bool shouldFloat() const;

    bool operator==(const CaptureHostState &) const = default;
};
