/*
 * Drives the remote status sheet against a fake bridge and a temporary home folder, and checks
 * what it shows and sends. A test first writes the bridge's state file and session logs as needed
 * and queues the bridge's answers, then builds the sheet and shows it. Showing starts a refresh
 * that fetches approvals over the bridge and lists sessions from disk, so tests wait on the
 * sheet's refresh count before reading its texts. Leaving out the state file is how a test gets
 * the case of a missing plugin.
 */
#include "design/brisklet_style.h"
#include "inbox/remote_status_sheet.h"

#include "agents/agent_work.h"
#include "l10n/l10n.h"
#include "support/fake_zorn_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"
#include "support/zorn_files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <future>

namespace {

class RemoteStatusSheetTest : public testing::Test {
protected:
    // The expected texts are English, so the language is fixed here rather than taken from the
    // machine; a test for another language overrides it before building its sheet.
    void SetUp() override { settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("en")); }

    // Must run before the sheet is shown, or its first refresh reports the plugin as not
    // installed. A failed ASSERT here ends only this helper, not the calling test.
    void writeState() {
        QDir().mkpath(home.filePath(QStringLiteral(".brisklet")));
        QFile file(home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{"token", "abcdefghijklmnopqrstuvwxyz"}, {"port", bridge.port()}})
                .toJson());
    }

    // Session i is dated i + 1 hours ago, so Session 0 is the newest and higher numbers are older.
    // With a count of 10 the ages run from 1 to 10 hours.
    void writeSessions(int count) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("session-%1").arg(i);
            ZornFiles::writeLog(home.path(), QStringLiteral("--home-ana-app--"), id, {ZornFiles::header()},
                                now.addSecs(-3600 * (i + 1)));
            ZornFiles::writeCache(home.path(), id, QStringLiteral("/home/ana/app"),
                                  QStringLiteral("Session %1").arg(i));
        }
    }

    // State file, address and session folder all point at the fixture's own objects, so the sheet
    // never touches the real home folder or a real bridge.
    std::unique_ptr<RemoteStatusSheet> makeSheet(const QString &code = QStringLiteral("042042")) {
        ZornBridgeClient::Configuration configuration;
        configuration.stateURL = home.filePath(QStringLiteral(".brisklet/zorn-bridge.json"));
        configuration.baseURL = bridge.baseURL();
        return std::make_unique<RemoteStatusSheet>(code, configuration,
                                                   ZornSessionReader::inHome(home.path()));
    }

    // Shows the sheet and waits for the refresh its appearance starts.
    void showAndWait(RemoteStatusSheet &sheet) {
        sheet.show();
        // The count must be exactly 1, so this works once per sheet; later refreshes need their
        // own wait.
        ASSERT_TRUE(waitUntil([&] { return sheet.refreshesFinished() == 1; }, 20'000));
    }

    QList<QPushButton *> buttons(RemoteStatusSheet &sheet, const char *name) {
        QList<QPushButton *> found;
        for (QPushButton *button : sheet.findChildren<QPushButton *>(QString::fromLatin1(name))) {
            // isVisibleTo asks whether the button would show if the sheet did, which leaves out
            // explicitly hidden buttons without needing the sheet on screen.
            if (button->isVisibleTo(&sheet)) {
                found.append(button);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order, so the bridge goes first and the home folder last.
    // Sheets are locals of the tests and are gone before any of them.
    TempHome home;
    TempSettings settings;
    FakeZornBridge bridge;
};

TEST_F(RemoteStatusSheetTest, ShowsLoadingThenApprovalsAndTheEightNewestSessions) {
    writeState();
    writeSessions(10);
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    auto sheet = makeSheet();
    // Before it is shown, the sheet already counts as loading, and its empty session line and the
    // pairing code are in place.
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_TRUE(sheet->shownTexts().contains("No Zorn sessions found."));
    EXPECT_TRUE(sheet->shownTexts().contains("042042"));
    showAndWait(*sheet);
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_TRUE(sheet->bridgeInstalled());
    EXPECT_EQ(sheet->approvals().size(), 4);
    EXPECT_EQ(buttons(*sheet, "allowOnceButton").size(), 4);
    const QStringList texts = sheet->shownTexts();
    EXPECT_TRUE(texts.contains("Run `make test`?"));
    // No display reason or reason: the tool name is the title and shows again below it.
    EXPECT_EQ(texts.count("edit"), 2);
    EXPECT_TRUE(texts.contains("Zorn approval"));
    // Ten sessions were written and eight are kept: Session 0 to Session 7. The ASSERT also guards
    // the call to first() below, which needs a list that is not empty.
    ASSERT_EQ(sheet->sessions().size(), 8);
    EXPECT_EQ(sheet->sessions().first().title, "Session 0");
    EXPECT_TRUE(texts.contains("Session 7"));
    EXPECT_FALSE(texts.contains("Session 8"));
    EXPECT_TRUE(texts.contains("1 hour ago"));
    EXPECT_FALSE(sheet->error().has_value());
    EXPECT_EQ(sheet->windowTitle(), "Remote & Zorn");
}

TEST_F(RemoteStatusSheetTest, WithoutTheBridgeItSaysSoAndStillListsSessions) {
    writeSessions(2);
    auto sheet = makeSheet(QString());
    showAndWait(*sheet);
    EXPECT_FALSE(sheet->bridgeInstalled());
    const QStringList texts = sheet->shownTexts();
    EXPECT_TRUE(texts.contains("Zorn bridge plugin not installed"));
    EXPECT_TRUE(texts.contains("Zorn bridge plugin is not installed on the Mac."));
    EXPECT_EQ(sheet->sessions().size(), 2);
    // No code stored: the card shows its labels and no code.
    EXPECT_TRUE(texts.contains("iPhone pairing code"));
    EXPECT_FALSE(texts.contains("042042"));
    // The footer note spans the sheet instead of wrapping in a narrow strip.
    sheet->resize(600, 720);
    const auto *footer = sheet->findChild<QLabel *>(QStringLiteral("remoteStatusFooter"));
    ASSERT_NE(footer, nullptr);
    // Label widths settle only once the layout has run after the resize, hence the wait. At half
    // the parent's width or less the note counts as a narrow strip.
    EXPECT_TRUE(waitUntil([&] { return footer->width() > footer->parentWidget()->width() / 2; }))
        << footer->width() << " of " << footer->parentWidget()->width();
}

TEST_F(RemoteStatusSheetTest, SessionsAreReadOnTheAgentsThreadsNotTheWindows) {
    writeState();
    writeSessions(2);
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    // Every thread of the agents' pool busy until released: a listing there has to wait.
    std::promise<void> release;
    // A shared future can be copied into each blocking job, so a single set_value frees them all.
    const std::shared_future<void> released = release.get_future().share();
    QList<QFuture<void>> busy;
    // One job per pool thread; with fewer, a free thread could list the sessions and the test
    // would prove nothing.
    for (int i = 0; i < AgentWork::pool().maxThreadCount(); ++i) {
        busy.append(AgentWork::run([released] { released.wait(); }));
    }
    auto sheet = makeSheet();
    sheet->show();
    // The approvals arrive first; on the window's thread the sessions would have followed at once.
    const bool answered = waitUntil([&] { return sheet->approvals().size() == 4; }, 20'000);
    // Both results are stored now and checked only after the release, so a failure cannot leave
    // the test before the blocked jobs are freed and finished.
    const int finishedMeanwhile = sheet->refreshesFinished();
    release.set_value();
    for (QFuture<void> &future : busy) {
        future.waitForFinished();
    }
    ASSERT_TRUE(answered);
    // Approvals were in but the session listing was still queued, so the refresh could not have
    // finished.
    EXPECT_EQ(finishedMeanwhile, 0);
    ASSERT_TRUE(waitUntil([&] { return sheet->refreshesFinished() == 1; }, 20'000));
    EXPECT_EQ(sheet->sessions().size(), 2);
    EXPECT_TRUE(sheet->shownTexts().contains("Session 1"));
}

TEST_F(RemoteStatusSheetTest, DecisionsRemoveOnlyTheirRowOrShowWhyNot) {
    writeState();
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    bridge.answer("/v1/decide", {200, "{}", {}});
    auto sheet = makeSheet();
    showAndWait(*sheet);
    // Index 1 is the second row, ap-2, so ap-1 and ap-3 become neighbours once it is removed.
    buttons(*sheet, "allowOnceButton")[1]->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->approvals().size() == 3; }, 20'000));
    EXPECT_EQ(sheet->approvals()[0].id, "ap-1");
    EXPECT_EQ(sheet->approvals()[1].id, "ap-3");
    EXPECT_EQ(QJsonDocument::fromJson(bridge.requests().last().body).object(),
              (QJsonObject{{"id", "ap-2"}, {"decision", "allowed-once"}}));

    // From here the bridge refuses decisions, so the row must stay and the count remains 3.
    bridge.answer("/v1/decide", {404, "{}", {}});
    // The buttons are looked up again, as the list from before the first decision still included
    // the removed row.
    buttons(*sheet, "rejectButton")[0]->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->error().has_value(); }, 20'000));
    EXPECT_EQ(*sheet->error(), "That Zorn approval is no longer pending.");
    EXPECT_EQ(QJsonDocument::fromJson(bridge.requests().last().body).object().value("decision"), "rejected");
    EXPECT_EQ(sheet->approvals().size(), 3);
    EXPECT_TRUE(sheet->shownTexts().contains("That Zorn approval is no longer pending."));

    // A later good refresh keeps the error line until the sheet closes.
    sheet->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->refreshesFinished() == 2; }, 20'000));
    // The fake bridge still serves the same four approvals whatever was decided, so the row
    // removed above comes back.
    EXPECT_EQ(sheet->approvals().size(), 4);
    EXPECT_EQ(*sheet->error(), "That Zorn approval is no longer pending.");
}

// No state file is written, which produces both the translated plugin notice and the bridge's
// error, and that error stays in English.
TEST_F(RemoteStatusSheetTest, ChineseInterfaceExceptTheBridgesOwnErrors) {
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    auto sheet = makeSheet();
    showAndWait(*sheet);
    EXPECT_EQ(sheet->windowTitle(), "远程与 Zorn");
    EXPECT_EQ(sheet->closeButton()->text(), "关闭");
    const QStringList texts = sheet->shownTexts();
    for (const char *text : {"同一 Wi-Fi 远程", "iPhone 配对码", "Zorn 待审批", "Zorn 会话",
                             "Zorn 插件未安装", "没有找到 Zorn 会话。"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(*sheet->error(), "Zorn bridge plugin is not installed on the Mac.");
}

// The vertical scroll bar shows only when the approvals and sessions outgrow the sheet.
TEST_F(RemoteStatusSheetTest, ScrollBarOnlyWhenTheContentOutgrowsTheSheet) {
    applyBriskletStyle(*qApp);
    // No bridge and no sessions, at the size the inbox opens it with.
    auto sheet = makeSheet();
    showAndWait(*sheet);
    // Absence cannot be waited for: a wait for a hidden scroll bar would succeed at once, before
    // layout. Posted events are therefore handled first.
    ASSERT_TRUE(processPostedEvents());
    const auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << sheet->height();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << sheet->height();

    // Four approvals and eight sessions in the smallest sheet do not fit.
    writeState();
    writeSessions(10);
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    auto full = makeSheet();
    full->resize(full->minimumSize());
    showAndWait(*full);
    const auto *fullScroll = full->findChild<QScrollArea *>();
    // Here the bar has to appear, so waiting is enough; a maximum above 0 then confirms there is
    // something to scroll.
    EXPECT_TRUE(waitUntil([&] { return fullScroll->verticalScrollBar()->isVisible(); })) << full->height();
    EXPECT_GT(fullScroll->verticalScrollBar()->maximum(), 0);
}

// Saves a picture of the sheet when PEBBLEWRIGHT_SCREENSHOT_DIR names a folder (the Xvfb script sets it).
TEST_F(RemoteStatusSheetTest, Screenshot) {
    const QString folder = qEnvironmentVariable("PEBBLEWRIGHT_SCREENSHOT_DIR");
    // An unset variable reads as empty, so ordinary runs skip this test.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "no screenshot folder given";
    }
    QDir().mkpath(folder);
    applyBriskletStyle(*qApp);
    writeState();
    writeSessions(3);
    bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending.json")), {}});
    struct Language {
        const char *code;
        const char *file;
    };
    for (const Language &language : {Language{"en", "inbox-remote-status.png"},
                                     Language{"zh-Hans", "inbox-remote-status-zh-Hans.png"}}) {
        // The language is set before each sheet is built, and each language gets a new sheet.
        settings.defaults().setValue(L10n::preferenceKey(), QString::fromLatin1(language.code));
        auto sheet = makeSheet();
        sheet->resize(600, 720);
        showAndWait(*sheet);
        // Lets pending layout and paint events run, so the picture shows the finished sheet.
        QApplication::processEvents();
        ASSERT_TRUE(sheet->grab().save(QDir(folder).filePath(QString::fromLatin1(language.file))));
    }
}

} // namespace
