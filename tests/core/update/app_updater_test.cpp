/*
 * Runs AppUpdater against a local HTTPS server and a temporary download folder, and checks both
 * the returned result and what is left on disk. A test first routes the package and checksum
 * replies, then calls download(), which makes a new updater and waits for its task to end. Many
 * tests put an earlier file at the destination first, so that a failure can be seen to keep it and
 * a success to replace it. Routes stay on the server until they are set again, so the order of
 * rows within a test can matter.
 */
#include "update/app_updater.h"

#include "support/https_test_server.h"
#include "support/no_file_growth.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// The quotient shifts the pattern, which would otherwise repeat every 256 bytes: index 0 gives 0,
// while index 256 gives (1792 + 1) & 0xFF = 1. A block lost or written at the wrong place
// therefore changes the content.
QByteArray packageBytes(qint64 size) {
    // The bytes may start uninitialized because the loop writes each of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 index = 0; index < size; ++index) {
        bytes[index] = char((index * 7 + index / 251) & 0xFF);
    }
    return bytes;
}

// Announces the whole body, sends half of it and closes.
HttpsTestServer::Response halfOf(const QByteArray &bytes) {
    HttpsTestServer::Response response = HttpsTestServer::reply(bytes);
    response.cutAfter = bytes.size() / 2;
    return response;
}

QByteArray hexDigest(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class AppUpdaterTest : public testing::Test {
protected:
    // The server has to be listening before its addresses are built, since they carry its port. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(server.isListening()) << "the test server needs openssl";
        configuration.service = QUrl(server.url(QStringLiteral("/api")));
        configuration.ssl = server.clientConfiguration();
        configuration.downloadFolder = downloads.path();
    }

    // Fills the release by hand, so download tests need no metadata request. The size is only what
    // the release claims and may differ from the body served; the address paths must match those
    // in servePackage() and serveChecksum().
    AppRelease release(qint64 size, bool withChecksum) const {
        AppRelease result;
        result.version = QStringLiteral("9.0");
        result.tag = QStringLiteral("v9.0");
        result.assetName = QStringLiteral("pebblewright_9.0_amd64.deb");
        result.packageUrl = QUrl(server.url(QStringLiteral("/dl/pebblewright_9.0_amd64.deb")));
        if (withChecksum) {
            result.sha256Url = QUrl(server.url(QStringLiteral("/dl/pebblewright_9.0_amd64.deb.sha256")));
        }
        result.size = size;
        return result;
    }

    void servePackage(const QByteArray &bytes) {
        server.route("/dl/pebblewright_9.0_amd64.deb", HttpsTestServer::reply(bytes));
    }
    // The status is free so that an error page can carry a body, which some rows need.
    void serveChecksum(const QByteArray &text, int status = 200) {
        server.route("/dl/pebblewright_9.0_amd64.deb.sha256", HttpsTestServer::reply(text, status));
    }

    // The updater is a local that outlives its task, because runTask() returns only with the
    // result. The callback may be called whether or not the caller wants progress, hence the null
    // check.
    std::expected<DownloadedPackage, UpdateError> download(const AppRelease &chosen,
                                                           QList<double> *progress = nullptr) {
        AppUpdater updater(configuration);
        return runTask(updater.download(chosen, [progress](double value) {
            if (progress) {
                progress->append(value);
            }
        }));
    }

    QString destination() const { return downloads.filePath(QStringLiteral("pebblewright_9.0_amd64.deb")); }
    // Hidden files are listed too, so that a leftover partial file shows up. Folders are not.
    QStringList folderEntries() const {
        return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A missing file reads as empty, so comparing with non-empty bytes also proves that the file
    // exists.
    QByteArray saved() const {
        QFile file(destination());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file is closed, and so flushed, when it goes out of scope, before a download starts.
    void placeEarlierFile() {
        QFile file(destination());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier package");
    }

    HttpsTestServer server;
    QTemporaryDir downloads;
    AppUpdater::Configuration configuration;
};

TEST_F(AppUpdaterTest, LatestReleaseAsksTheRepositoryWithItsHeaders) {
    const QJsonArray assets{
        QJsonObject{{"name", "pebblewright_9.0_amd64.deb"},
                    {"size", 12},
                    {"browser_download_url", server.url("/dl/p.deb")}},
        QJsonObject{{"name", "pebblewright_9.0_amd64.deb.sha256"},
                    {"size", 80},
                    {"browser_download_url", server.url("/dl/p.sha")}},
    };
    // The configured service address ends in "/api" and the updater adds the rest; a request to
    // another path would find no route.
    server.route(
        "/api/repos/Halvard/brisklet/releases/latest",
        HttpsTestServer::reply(
            QJsonDocument(QJsonObject{{"tag_name", "v9.0"}, {"prerelease", false}, {"assets", assets}})
                .toJson()));
    AppUpdater updater(configuration);
    const auto found = runTask(updater.latestRelease());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, QStringLiteral("9.0"));
    EXPECT_EQ(found->packageUrl, QUrl(server.url("/dl/p.deb")));
    EXPECT_EQ(found->sha256Url, QUrl(server.url("/dl/p.sha")));
    // One request means that the check reads the metadata alone and fetches neither the package
    // nor the checksum.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].headers.value("user-agent"), "Brisklet");
    EXPECT_EQ(server.requests[0].headers.value("accept"), "application/vnd.github+json");
    EXPECT_FALSE(server.requests[0].headers.contains("authorization"));
}

TEST_F(AppUpdaterTest, ACheckThatFindsNoReleaseFails) {
    AppUpdater updater(configuration);
    // Nothing routed: the 404 page does not decode.
    EXPECT_EQ(runTask(updater.latestRelease()), std::unexpected(UpdateError::invalidMetadata));

    // Changing a copy leaves the fixture's own configuration with its https address.
    AppUpdater::Configuration plain = configuration;
    plain.service = QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(server.port()));
    AppUpdater insecure(plain);
    EXPECT_EQ(runTask(insecure.latestRelease()), std::unexpected(UpdateError::network));
}

TEST_F(AppUpdaterTest, AMatchingChecksumSavesTheVerifiedPackage) {
    const QByteArray bytes = packageBytes(300'000);
    servePackage(bytes);
    // Capital digits, two spaces and the file name, as sha256sum writes it.
    serveChecksum(hexDigest(bytes).toUpper() + "  pebblewright_9.0_amd64.deb\n");
    // The earlier file shows that a success replaces it: afterwards the folder holds one entry
    // with the new bytes.
    placeEarlierFile();
    const auto result = download(release(bytes.size(), true));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (DownloadedPackage{destination(), true}));
    EXPECT_EQ(saved(), bytes);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("pebblewright_9.0_amd64.deb")});
}

TEST_F(AppUpdaterTest, AChecksumThatDiffersLeavesNothingAndKeepsAnEarlierFile) {
    const QByteArray bytes = packageBytes(200'000);
    servePackage(bytes);
    struct Case {
        const char *label;
        QByteArray checksum;
        int status;
    };
    // The package is served whole in each row, so the checksum text alone decides. The last row
    // shows that the status does not excuse the text: "Not Found" is still compared, and does not
    // match.
    const Case cases[] = {
        {"another digest", hexDigest("other bytes") + "  pebblewright_9.0_amd64.deb\n", 200},
        // No space anywhere: the line break belongs to the compared word.
        {"digest and line break only", hexDigest(bytes) + "\n", 200},
        {"a 404 page read as checksum text", "Not Found", 404},
    };
    // Placed once for all rows, so each row also relies on the ones before it having left the file
    // alone.
    placeEarlierFile();
    for (const Case &test : cases) {
        serveChecksum(test.checksum, test.status);
        EXPECT_EQ(download(release(bytes.size(), true)), std::unexpected(UpdateError::checksumMismatch))
            << test.label;
        EXPECT_EQ(saved(), "earlier package") << test.label;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("pebblewright_9.0_amd64.deb")}) << test.label;
    }
}

TEST_F(AppUpdaterTest, WithoutAReadableChecksumThePackageIsSavedUnverified) {
    const QByteArray bytes = packageBytes(50'000);
    servePackage(bytes);
    struct Case {
        const char *label;
        bool companion;
        std::optional<QByteArray> checksum;
        int status;
    };
    // A checksum that is absent, blank, undecodable or unreachable does not fail the download; it
    // only leaves verified false. An empty 404 body belongs here, while a 404 body with words in
    // it counts as a mismatch.
    const Case cases[] = {
        {"no companion", false, std::nullopt, 200},
        {"empty 404 body", true, QByteArray(), 404},
        {"only spaces", true, QByteArray("   "), 200},
        {"not UTF-8", true, QByteArray("\xff\xfe\xfd"), 200},
        {"unreachable companion", true, std::nullopt, 0},
    };
    for (const Case &test : cases) {
        AppRelease chosen = release(bytes.size(), test.companion);
        if (test.checksum) {
            serveChecksum(*test.checksum, test.status);
        } else if (test.companion) {
            // A port where nothing listens.
            QTcpServer closed;
            // Port 0 lets the system pick a free port. It is closed again before the download, so
            // the connection finds no listener.
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            chosen.sha256Url = QUrl(QStringLiteral("https://127.0.0.1:%1/x.sha256").arg(closed.serverPort()));
            closed.close();
        }
        const auto result = download(chosen);
        ASSERT_TRUE(result.has_value()) << test.label;
        EXPECT_FALSE(result->verified) << test.label;
        EXPECT_EQ(saved(), bytes) << test.label;
    }
}

TEST_F(AppUpdaterTest, AFailedDownloadLeavesNoFileAndKeepsAnEarlierOne) {
    const QByteArray bytes = packageBytes(3 * mebibyte);
    placeEarlierFile();
    struct Case {
        const char *label;
        std::optional<HttpsTestServer::Response> response;
        UpdateError error;
    };
    // An answer with an error status gives downloadFailed, a broken transfer gives network. The
    // 404 row has to come first: it relies on the package having no route, and the next row sets
    // one.
    const Case cases[] = {
        {"404", std::nullopt, UpdateError::downloadFailed},
        {"cut halfway", halfOf(bytes), UpdateError::network},
    };
    for (const Case &test : cases) {
        if (test.response) {
            server.route("/dl/pebblewright_9.0_amd64.deb", *test.response);
        }
        // This is the digest of the whole package, so the checksum reply itself gives no reason to
        // fail.
        serveChecksum(hexDigest(bytes));
        EXPECT_EQ(download(release(bytes.size(), true)), std::unexpected(test.error)) << test.label;
        EXPECT_EQ(saved(), "earlier package") << test.label;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("pebblewright_9.0_amd64.deb")}) << test.label;
    }
}

TEST_F(AppUpdaterTest, APackageThatCannotBeWrittenIsNeitherSavedNorVerified) {
    struct Case {
        const char *label;
        qint64 size;
        bool withChecksum;
    };
    // The sizes fail at different moments: 10,000 bytes may be accepted into the buffer and fail
    // only when flushed, while 3 MiB has to reach the disk during the transfer.
    const Case cases[] = {
        // Small enough to wait in the save file's buffer until the end.
        {"10 kB with its checksum", 10'000, true},
        {"10 kB without a checksum", 10'000, false},
        {"3 MiB with its checksum", 3 * mebibyte, true},
    };
    // Written before the limit is in force, since under it this file could not grow either.
    placeEarlierFile();
    for (const Case &test : cases) {
        const QByteArray bytes = packageBytes(test.size);
        servePackage(bytes);
        serveChecksum(hexDigest(bytes) + "  pebblewright_9.0_amd64.deb\n");
        // Declared outside the block so that the result outlives the limit, which ends before the
        // checks and before the next row.
        std::optional<std::expected<DownloadedPackage, UpdateError>> result;
        {
            // A full disk, for root as well: no file may grow.
            NoFileGrowth full;
            result = download(release(bytes.size(), test.withChecksum));
        }
        // The digest served matches the package, yet a failed write decides the outcome: the error
        // is fileSystem, with no verified result.
        EXPECT_EQ(*result, std::unexpected(UpdateError::fileSystem)) << test.label;
        EXPECT_EQ(saved(), "earlier package") << test.label;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("pebblewright_9.0_amd64.deb")}) << test.label;
    }
}

TEST_F(AppUpdaterTest, ARedirectMayNotLeaveHttps) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    int plainConnections = 0;
    // The handler only counts; the connections are never read or answered.
    QObject::connect(&plain, &QTcpServer::newConnection, [&] { ++plainConnections; });
    server.redirect(
        "/dl/pebblewright_9.0_amd64.deb",
        QStringLiteral("http://127.0.0.1:%1/dl/pebblewright_9.0_amd64.deb").arg(plain.serverPort()));
    EXPECT_FALSE(download(release(10, false)).has_value());
    EXPECT_TRUE(folderEntries().isEmpty());
    // A connection of our own, made now, is accepted after any that following the redirect made.
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, plain.serverPort());
    ASSERT_TRUE(waitUntil([&] { return plainConnections >= 1; }));
    // Lets events still queued run, so that a further connection would be counted before the
    // check.
    ASSERT_TRUE(processPostedEvents());
    // The one connection is the marker's own; a followed redirect would have made it two.
    EXPECT_EQ(plainConnections, 1);

    // An https redirect is followed.
    const QByteArray bytes = packageBytes(1000);
    server.route("/mirror/p.deb", HttpsTestServer::reply(bytes));
    server.redirect("/dl/pebblewright_9.0_amd64.deb", server.url(QStringLiteral("/mirror/p.deb")));
    // The file takes its name from the asset, not from the redirect's target: saved() reads the
    // usual destination, not "p.deb".
    const auto result = download(release(bytes.size(), false));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(saved(), bytes);
}

TEST_F(AppUpdaterTest, ProgressComesOncePerMebibyteThenOne) {
    struct Case {
        const char *label;
        qint64 bodySize;
        qint64 claimedSize;
        QList<double> expected;
    };
    // Each full mebibyte reports received / claimed, and the end adds 1.0. For 2.5 MiB that is 1 /
    // 2.5 = 0.4, 2 / 2.5 = 0.8, then 1.0. A claim of 0 reports 1.0 at each step, and a claim of
    // 10^15 gives 1,048,576 / 10^15 = 1.048576e-9 for the first.
    const Case cases[] = {
        {"2.5 MiB as claimed", 5 * mebibyte / 2, 5 * mebibyte / 2, {0.4, 0.8, 1.0}},
        {"claimed size 0", 5 * mebibyte / 2, 0, {1.0, 1.0, 1.0}},
        {"shorter than 1 MiB", 1000, 1000, {1.0}},
        // A hostile claim reserves nothing: the small body arrives as usual.
        {"claimed 10^15 bytes", 2 * mebibyte, 1'000'000'000'000'000, {1.048576e-9, 2.097152e-9, 1.0}},
    };
    for (const Case &test : cases) {
        const QByteArray bytes = packageBytes(test.bodySize);
        servePackage(bytes);
        QList<double> progress;
        const auto result = download(release(test.claimedSize, false), &progress);
        ASSERT_TRUE(result.has_value()) << test.label;
        // Has to stop the test on a difference, because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(progress.size(), test.expected.size()) << test.label;
        for (qsizetype index = 0; index < progress.size(); ++index) {
            // The tolerance is about a thousandth of the smallest expected value, so even the tiny
            // fractions are truly compared.
            EXPECT_NEAR(progress[index], test.expected[index], 1e-12) << test.label << " #" << index;
        }
        // The saved size follows the body received, whatever size was claimed.
        EXPECT_EQ(saved().size(), test.bodySize) << test.label;
    }
}

TEST_F(AppUpdaterTest, ThePackageNameComesFromTheAssetAsOnePlainName) {
    const QByteArray bytes = packageBytes(100);
    servePackage(bytes);
    AppRelease chosen = release(bytes.size(), false);
    // Only the name changes; the address still leads to the served package. The slashes and the
    // leading dot go, so the file lands inside the download folder.
    chosen.assetName = QStringLiteral("../../.profile.deb");
    const auto result = download(chosen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, downloads.filePath(QStringLiteral("profile.deb")));

    // Nothing is left of this name, so the download fails although the package could be fetched.
    chosen.assetName = QStringLiteral("..");
    EXPECT_EQ(download(chosen), std::unexpected(UpdateError::downloadFailed));

    // A folder in the way is never replaced.
    ASSERT_TRUE(QDir(downloads.path()).mkdir(QStringLiteral("taken.deb")));
    chosen.assetName = QStringLiteral("taken.deb");
    EXPECT_EQ(download(chosen), std::unexpected(UpdateError::fileSystem));
    EXPECT_TRUE(QFileInfo(downloads.filePath(QStringLiteral("taken.deb"))).isDir());
}

} // namespace
