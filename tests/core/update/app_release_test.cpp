/*
 * Checks how a JSON body becomes an AppRelease or an UpdateError, and how an asset name becomes a
 * file name or none. The helpers asset() and metadata() build bodies that go straight into
 * AppRelease::fromMetadata, so nothing here needs a network; bodies of a shape they cannot give
 * are written out as raw text. The tests share no state, and the labels or inputs printed with a
 * failed check tell which row broke.
 */
#include "update/app_release.h"
#include "update/app_updater.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The size is a raw JSON value so that a row can pass text or a fraction. The url is only a
// prefix: "::" with "A.deb" gives the address "::A.deb".
QJsonObject asset(const QString &name, const QJsonValue &size = 100,
                  const QString &url = QStringLiteral("https://example.test/dl/")) {
    return QJsonObject{{"name", name}, {"size", size}, {"browser_download_url", url + name}};
}

QByteArray metadata(const QJsonArray &assets, const QString &tag = QStringLiteral("v1.4.2"),
                    bool prerelease = false) {
    return QJsonDocument(QJsonObject{{"tag_name", tag}, {"prerelease", prerelease}, {"assets", assets}})
        .toJson(QJsonDocument::Compact);
}

// A companion is the package's full name plus ".sha256", letter for letter, and may stand on
// either side of the package in the list. Without one the release is still accepted, with no
// checksum address.
TEST(AppRelease, TakesTheFirstPackageAndOnlyItsExactCompanion) {
    struct Case {
        const char *label;
        QJsonArray assets;
        QString package;
        std::optional<QString> companion;
    };
    const Case cases[] = {
        {"order and pairing",
         {asset("notes.txt"), asset("A.deb"), asset("B.deb"), asset("A.deb.sha256")},
         "A.deb",
         "A.deb.sha256"},
        {"companion of other letter case is not taken",
         {asset("A.deb"), asset("a.deb.sha256")},
         "A.deb",
         std::nullopt},
        {"companion without the package extension is not taken",
         {asset("A.deb"), asset("A.sha256"), asset("B.deb.sha256")},
         "A.deb",
         std::nullopt},
        {"companion listed before the package",
         {asset("A.deb.sha256"), asset("A.deb")},
         "A.deb",
         "A.deb.sha256"},
        {"a companion address that does not parse is none",
         {asset("A.deb"), asset("A.deb.sha256", 10, QStringLiteral("not a url "))},
         "A.deb",
         std::nullopt},
    };
    for (const Case &test : cases) {
        const auto release = AppRelease::fromMetadata(metadata(test.assets));
        ASSERT_TRUE(release.has_value()) << test.label;
        EXPECT_EQ(release->assetName, test.package) << test.label;
        EXPECT_EQ(release->packageUrl, QUrl(QStringLiteral("https://example.test/dl/") + test.package))
            << test.label;
        // A row without a companion expects an empty optional, which is not equal to an optional
        // holding an empty QUrl.
        const std::optional<QUrl> expectedCompanion =
            test.companion
                ? std::optional<QUrl>(QUrl(QStringLiteral("https://example.test/dl/") + *test.companion))
                : std::nullopt;
        EXPECT_EQ(release->sha256Url, expectedCompanion) << test.label;
        // In the last row the companion claims 10 bytes, so 100 shows that the size is read from
        // the package's own entry.
        EXPECT_EQ(release->size, 100) << test.label;
    }
}

// Two errors are kept apart: noRelease for well-formed metadata that offers no package to take,
// invalidMetadata for a body that is not JSON, lacks a member or has one of the wrong type.
TEST(AppRelease, RefusesWhatIsNoUsableRelease) {
    struct Case {
        const char *label;
        QByteArray body;
        UpdateError error;
    };
    // The extension is matched by letter case too, so "A.DEB" counts as no package.
    const Case cases[] = {
        {"prerelease with a package", metadata({asset("A.deb")}, "v2.0", true), UpdateError::noRelease},
        {"no package", metadata({asset("A.dmg"), asset("A.DEB"), asset("notes.txt")}),
         UpdateError::noRelease},
        {"first package's address does not parse, later ones are not tried",
         metadata({asset("A.deb", 1, QStringLiteral("::")), asset("B.deb")}), UpdateError::noRelease},
        {"no assets member", R"({"tag_name":"v1","prerelease":false})", UpdateError::invalidMetadata},
        {"size as text", metadata({asset("A.deb", QStringLiteral("100"))}), UpdateError::invalidMetadata},
        {"size with a fraction", metadata({asset("A.deb", 1.5)}), UpdateError::invalidMetadata},
        {"prerelease as text", R"({"tag_name":"v1","prerelease":"no","assets":[]})",
         UpdateError::invalidMetadata},
        {"an error page", "Not Found", UpdateError::invalidMetadata},
    };
    for (const Case &test : cases) {
        const auto release = AppRelease::fromMetadata(test.body);
        ASSERT_FALSE(release.has_value()) << test.label;
        EXPECT_EQ(release.error(), test.error) << test.label;
    }
}

TEST(AppRelease, VersionDropsOneLowercaseV) {
    const std::pair<const char *, const char *> cases[] = {
        {"v2.0", "2.0"}, {"vv2.0", "v2.0"}, {"V2.0", "V2.0"}, {"1.4.2", "1.4.2"}};
    for (const auto &[tag, version] : cases) {
        const auto release = AppRelease::fromMetadata(metadata({asset("A.deb")}, QString::fromLatin1(tag)));
        ASSERT_TRUE(release.has_value()) << tag;
        // The tag keeps its text as served; only the version loses the letter, so "vv2.0" gives
        // the version "v2.0".
        EXPECT_EQ(release->tag, QString::fromLatin1(tag));
        EXPECT_EQ(release->version, QString::fromLatin1(version));
    }
}

TEST(AppRelease, AHugeClaimedSizeIsOnlyANumber) {
    const auto release = AppRelease::fromMetadata(metadata({asset("A.deb", 1e15)}));
    ASSERT_TRUE(release.has_value());
    // 10^15 lies below 2^53, so a JSON double holds it exactly and the comparison needs no
    // tolerance.
    EXPECT_EQ(release->size, qint64(1'000'000'000'000'000));
}

TEST(AppUpdaterFileName, AssetNamesBecomeOnePlainName) {
    // What follows the last slash is kept, then its leading dots go: "../../.bashrc.deb" gives
    // ".bashrc.deb", then "bashrc.deb". When nothing is left, as for "dir/" or "..", there is no
    // name at all.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"pebblewright_0.2.0_amd64.deb", QStringLiteral("pebblewright_0.2.0_amd64.deb")},
        {"../../.bashrc.deb", QStringLiteral("bashrc.deb")},
        {"/etc/cron.d/x.deb", QStringLiteral("x.deb")},
        {"...deb", QStringLiteral("deb")},
        {"dir/", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(AppUpdater::plainFileName(QString::fromLatin1(name)), expected) << name;
    }
}

} // namespace
