/*
 * Runs the updates page against an HTTPS test server that plays the release service, from the
 * check at opening to the saved package. publish() sets what the server answers, openUpdates()
 * builds a view that talks to it, and finishCheck() waits for a running check, so a test publishes
 * before it opens the page or clicks. Results are read from the page's labels and buttons, from
 * the list of revealed files and from the Downloads folder of the test home.
 */
#include "settings_fixture.h"

#include "l10n/l10n.h"
#include "settings/updates_settings_page.h"
#include "support/https_test_server.h"
#include "update/app_updater.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

class UpdatesPageTest : public SettingsFixture {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp() keeps the test body from running, so no test waits for a
        // server that is not there.
        ASSERT_TRUE(server.isListening()) << "the test server needs openssl";
        // The tests compare shown texts, so the language is fixed before a page is built.
        UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    }

    // Lists the package as a release asset and serves it; with withChecksum the companion file is
    // listed and served too. The checksum is ignored when withChecksum is false, while true with
    // an empty checksum publishes a companion that has no content. Tests call this again to change
    // what is on offer.
    void publish(const QString &tag, bool withChecksum, const QByteArray &checksum = {}) {
        QJsonArray assets{QJsonObject{{"name", "pebblewright_x_amd64.deb"},
                                      {"size", package.size()},
                                      {"browser_download_url", server.url("/dl/p.deb")}}};
        if (withChecksum) {
            assets.append(QJsonObject{{"name", "pebblewright_x_amd64.deb.sha256"},
                                      {"size", 80},
                                      {"browser_download_url", server.url("/dl/p.deb.sha256")}});
            server.route("/dl/p.deb.sha256", HttpsTestServer::reply(checksum));
        }
        server.route(
            "/api/repos/Halvard/brisklet/releases/latest",
            HttpsTestServer::reply(
                QJsonDocument(QJsonObject{{"tag_name", tag}, {"prerelease", false}, {"assets", assets}})
                    .toJson()));
        server.route("/dl/p.deb", HttpsTestServer::reply(package));
    }

    // Redirects only the updater of the fixture's services: its address, and the TLS configuration
    // that goes with the test server. Assigning view destroys the window of an earlier call, so
    // page pointers taken from that one must not be used any more.
    UpdatesSettingsPage *openUpdates() {
        SettingsServices wired = services({"pebblewright", "-settingsPage", "updates"});
        wired.updater.service = QUrl(server.url(QStringLiteral("/api")));
        wired.updater.ssl = server.clientConfiguration();
        view = std::make_unique<SettingsView>(wired);
        view->show();
        return page<UpdatesSettingsPage>();
    }

    void finishCheck(UpdatesSettingsPage *page) { QTRY_VERIFY_WITH_TIMEOUT(!page->isChecking(), 20000); }

    HttpsTestServer server;
    // 3,145,745 bytes. The 17 extra bytes make the length odd, so a reader that works in
    // even-sized blocks ends with a short one.
    QByteArray package = QByteArray(3 * 1024 * 1024 + 17, 'p');
};

TEST_F(UpdatesPageTest, ANewerReleaseOffersTheDownloadAndAnEqualOneSaysUpToDate) {
    // The running version with a "v" in front counts as equal, and the label later shows it
    // without the "v", as "v99.1" becomes "99.1" below.
    publish(QStringLiteral("v") + AppUpdater::currentVersion(), false);
    UpdatesSettingsPage *page = openUpdates();
    ASSERT_NE(page, nullptr);
    // The check starts as the page is shown.
    EXPECT_TRUE(page->isChecking());
    EXPECT_EQ(page->latestVersionLabel()->text(), QStringLiteral("Checking…"));
    finishCheck(page);
    EXPECT_EQ(page->latestVersionLabel()->text(), AppUpdater::currentVersion());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("You're up to date"));
    EXPECT_TRUE(page->checkButton()->isVisible());
    EXPECT_FALSE(page->downloadButton()->isVisible());

    // The newer release appears only now, so the page has to go from no download button to a
    // visible one through its own check button.
    publish(QStringLiteral("v99.1"), false);
    page->checkButton()->click();
    finishCheck(page);
    EXPECT_EQ(page->latestVersionLabel()->text(), QStringLiteral("99.1"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("A new version is available"));
    EXPECT_TRUE(page->downloadButton()->isVisible());
    // The "&" is shown and read out as written, and takes no Alt shortcut.
    QPushButton *download = page->downloadButton();
    EXPECT_EQ(shownText(download), QStringLiteral("Download & install"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(download)->text(QAccessible::Name),
              QStringLiteral("Download & install"));
    // In a button's text a lone "&" makes the character after it an Alt shortcut. An empty
    // sequence shows that the text escapes it.
    EXPECT_TRUE(QKeySequence::mnemonic(download->text()).isEmpty());
}

TEST_F(UpdatesPageTest, AFailedCheckShowsCheckFailedAndNoStatus) {
    // Nothing published: the answer is an error page.
    UpdatesSettingsPage *page = openUpdates();
    finishCheck(page);
    EXPECT_EQ(page->latestVersionLabel()->text(), QStringLiteral("Check failed"));
    EXPECT_FALSE(page->statusLabel()->isVisible());
    // The button stays enabled so that a failed check can be repeated.
    EXPECT_TRUE(page->checkButton()->isEnabled());
}

TEST_F(UpdatesPageTest, EachDownloadOutcomeHasItsOwnTextAndOnlyASavedPackageIsRevealed) {
    const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    struct Case {
        const char *label;
        bool withChecksum;
        QByteArray checksum;
        const char *status;
        bool revealed;
    };
    // The good checksum has the usual form of 64 hex digits, two spaces and the file name. The
    // mismatch case uses 64 times "a", which is well formed too, so it has to be compared and
    // refused and cannot pass as missing. An unverified package is still kept and revealed; only a
    // mismatch discards it.
    const Case cases[] = {
        {"verified", true, digest + "  pebblewright_x_amd64.deb\n", "Downloaded and verified — opening…",
         true},
        {"no checksum",
         false,
         {},
         "Downloaded, but no checksum could be checked, so it was not verified.",
         true},
        // A companion that is published but holds no checksum verifies nothing either.
        {"empty checksum",
         true,
         {},
         "Downloaded, but no checksum could be checked, so it was not verified.",
         true},
        {"mismatch", true, QByteArray(64, 'a'), "Checksum mismatch — the file was discarded", false},
    };
    for (const Case &test : cases) {
        // The list belongs to the fixture, so entries of the case before would count for this one.
        revealed.clear();
        publish(QStringLiteral("v99.1"), test.withChecksum, test.checksum);
        UpdatesSettingsPage *page = openUpdates();
        finishCheck(page);
        ASSERT_TRUE(page->downloadButton()->isVisible()) << test.label;
        page->downloadButton()->click();
        // Read straight after the click, before the event loop runs again: the page must show its
        // downloading state at once.
        EXPECT_TRUE(page->isDownloading()) << test.label;
        EXPECT_FALSE(page->downloadButton()->isEnabled()) << test.label;
        EXPECT_EQ(page->downloadButton()->text(), QStringLiteral("Downloading…")) << test.label;
        EXPECT_TRUE(page->progressBar()->isVisible()) << test.label;
        QTRY_VERIFY_WITH_TIMEOUT(!page->isDownloading(), 30000);
        EXPECT_FALSE(page->progressBar()->isVisible()) << test.label;
        EXPECT_EQ(page->statusLabel()->text(), QString::fromUtf8(test.status)) << test.label;
        const QString saved = home.filePath(QStringLiteral("Downloads/pebblewright_x_amd64.deb"));
        EXPECT_EQ(revealed, test.revealed ? QStringList{saved} : QStringList{}) << test.label;
        EXPECT_EQ(QFileInfo::exists(saved), test.revealed) << test.label;
        // The mismatch case comes last and expects no file under this name, so a package left by a
        // case before it would make it fail.
        QFile::remove(saved);
    }
}

TEST_F(UpdatesPageTest, AMissingPackageSaysDownloadFailedInTheLanguageOfTheMoment) {
    publish(QStringLiteral("v99.1"), false);
    // Set after publish(), which routes the same path to the package. The release is still listed
    // with its asset, and only fetching it fails.
    server.route("/dl/p.deb", HttpsTestServer::reply("gone", 404));
    UpdatesSettingsPage *page = openUpdates();
    finishCheck(page);
    page->downloadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isDownloading(), 30000);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Download failed"));
    EXPECT_TRUE(revealed.isEmpty());
    // The line keeps the language it was written in.
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Download failed"));
    // The button does follow the switch, which shows that the language change reached the page and
    // only the status line kept its words.
    EXPECT_EQ(page->downloadButton()->text(), QStringLiteral("下载并安装"));
}

} // namespace
