#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

// How a release check or a download ends when it does not succeed.
enum class UpdateError {
    // The latest release is a prerelease, has no package asset, or its address is unusable.
    noRelease,
    // The package answer was no HTTP 200, or its address or name is unusable.
    downloadFailed,
    // A published checksum differs from the downloaded package's digest.
    checksumMismatch,
    // The connection failed, timed out, was cut short or redirected away from https.
    network,
    // The release metadata does not decode.
    invalidMetadata,
    // The package could not be written to its folder.
    fileSystem,
};

// The newest published release, as a check finds it.
struct AppRelease {
    // The tag without one leading lowercase "v".
    QString version;
    QString tag;
    QUrl packageUrl;
    std::optional<QUrl> sha256Url;
    // The package size the metadata claims; only used for progress.
    qint64 size = 0;
    // The asset's published name, from which the saved file is named.
    QString assetName;

    bool operator==(const AppRelease &) const = default;

    // Reads the release service's latest-release answer: the first asset whose name ends
    // in ".deb" (case-sensitive) and its "<name>.sha256" companion.
    static std::expected<AppRelease, UpdateError> fromMetadata(const QByteArray &json);
};

// A package saved in the downloads folder.
struct DownloadedPackage {
    QString path;
    // False when no checksum was published or it could not be read.
    bool verified = false;

    bool operator==(const DownloadedPackage &) const = default;
};
