/*
 * Turns the JSON of a latest-release answer into an AppRelease or an error. The whole answer is
 * decoded before anything is chosen, so one malformed asset gives invalidMetadata even for a
 * prerelease or when the package itself is fine. After that, a prerelease, a missing package or an
 * unusable package address gives noRelease. A missing or unusable checksum address is no error and
 * leaves sha256Url empty.
 */
#include "update/app_release.h"

#include "platform/json_decode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Asset {
    QString name;
    qint64 size = 0;
    QString downloadUrl;
};

// A missing member reads as undefined, so absent, null and wrongly typed values all give nullopt.
// An empty string is accepted.
std::optional<QString> requiredString(const QJsonObject &object, const QString &name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<Asset> decodeAsset(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto name = requiredString(object, QStringLiteral("name"));
    const auto url = requiredString(object, QStringLiteral("browser_download_url"));
    const auto size = JsonDecode::integerValue(object.value(QStringLiteral("size")));
    if (!name || !url || !size) {
        return std::nullopt;
    }
    return Asset{*name, *size, *url};
}

std::optional<QUrl> parsedUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

std::expected<AppRelease, UpdateError> AppRelease::fromMetadata(const QByteArray &json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::unexpected(UpdateError::invalidMetadata);
    }
    const QJsonObject payload = document.object();
    const auto tag = requiredString(payload, QStringLiteral("tag_name"));
    const QJsonValue prerelease = payload.value(QStringLiteral("prerelease"));
    const QJsonValue assetValues = payload.value(QStringLiteral("assets"));
    if (!tag || !prerelease.isBool() || !assetValues.isArray()) {
        return std::unexpected(UpdateError::invalidMetadata);
    }
    std::vector<Asset> assets;
    for (const QJsonValue &value : assetValues.toArray()) {
        auto asset = decodeAsset(value);
        if (!asset) {
            return std::unexpected(UpdateError::invalidMetadata);
        }
        assets.push_back(std::move(*asset));
    }
    if (prerelease.toBool()) {
        return std::unexpected(UpdateError::noRelease);
    }
    // With several packages listed, the first in the answer's order wins, whatever its
    // architecture or version.
    const auto package = std::find_if(assets.begin(), assets.end(), [](const Asset &asset) {
        return asset.name.endsWith(QLatin1String(".deb"), Qt::CaseSensitive);
    });
    if (package == assets.end()) {
        return std::unexpected(UpdateError::noRelease);
    }
    const auto packageUrl = parsedUrl(package->downloadUrl);
    if (!packageUrl) {
        return std::unexpected(UpdateError::noRelease);
    }
    // The whole package name is kept, so "app_1.2.deb" looks for "app_1.2.deb.sha256", and a
    // checksum for another package is not picked up.
    const QString companionName = package->name + QStringLiteral(".sha256");
    const auto companion = std::find_if(assets.begin(), assets.end(),
                                        [&](const Asset &asset) { return asset.name == companionName; });
    AppRelease release;
    release.tag = *tag;
    // "v1.4.0" becomes "1.4.0", while "V1.4.0" stays as it is. Only one letter is dropped, so
    // "vv1" becomes "v1".
    release.version = tag->startsWith(u'v') ? tag->mid(1) : *tag;
    release.packageUrl = *packageUrl;
    release.sha256Url = companion == assets.end() ? std::nullopt : parsedUrl(companion->downloadUrl);
    release.size = package->size;
    release.assetName = package->name;
    return release;
}
