/*
 * Feeds the usage page from a fake `codex` program and checks what it shows after a good read, a
 * failed first read and a failed refresh. The page's readUsage runs a real CodexBridge that starts
 * the script through the process runner, so starting, parsing and drawing are all exercised. The
 * answer lies in a file beside the script, which a test can rewrite between two reads. The last
 * test builds no page and checks the caption and value texts alone.
 */
#include "settings_fixture.h"

#include "codex/codex_bridge.h"
#include "design/brisklet_usage_ring.h"
#include "l10n/l10n.h"
#include "process/foundation_process_runner.h"
#include "settings/usage_settings_page.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fake `codex` script from the fixtures in a folder of its own, answering
// the usage exchange from the file "stdout" beside it.
class FakeCodexFolder {
public:
    FakeCodexFolder() {
        QFile::copy(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/codex/fake-codex.sh"), executable());
        // The copy has to be executable by its owner to be started, whatever mode the fixture file
        // has.
        QFile::setPermissions(executable(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString executable() const { return m_dir.filePath(QStringLiteral("codex")); }
    // Truncates first, so a short answer leaves no tail of a longer one. The file is closed when
    // the function returns, so its bytes are written out before a read can start the script.
    void answer(const QByteArray &bytes) {
        QFile file(m_dir.filePath(QStringLiteral("stdout")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    void answerFixture(const QString &name) {
        QFile fixture(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/codex/app-server/") + name);
        fixture.open(QIODevice::ReadOnly);
        answer(fixture.readAll());
    }

private:
    QTemporaryDir m_dir;
};

class UsagePageTest : public SettingsFixture {
protected:
    UsageSettingsPage *openUsage() {
        SettingsServices wired = services({"pebblewright", "-settingsPage", "usage"});
        const QString executable = codex.executable();
        wired.readUsage = [executable]() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
            // The bridge lives in the coroutine's frame, so it stays alive until the awaited read
            // is done.
            CodexBridge bridge(
                std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH)),
                [executable]() -> std::expected<QString, CodexBridgeError> { return executable; });
            auto read = co_await bridge.readUsage();
            // An error becomes an empty optional: the page learns that the read failed, but not
            // why.
            co_return read ? std::optional<CodexUsageSnapshot>(*read) : std::nullopt;
        };
        view = std::make_unique<SettingsView>(wired);
        view->show();
        return page<UsageSettingsPage>();
    }

    FakeCodexFolder codex;
};

TEST_F(UsagePageTest, TheCodexUsageShowsAsRingsWithTheNextReset) {
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    codex.answerFixture(QStringLiteral("usage-noisy.jsonl"));
    UsageSettingsPage *page = openUsage();
    ASSERT_NE(page, nullptr);
    // Checked before any event is processed, so the first read must have been started by showing
    // the page.
    EXPECT_EQ(page->placeholder()->text(), QStringLiteral("Reading usage…"));
    QTRY_VERIFY_WITH_TIMEOUT(page->usage().has_value(), 20000);
    const auto rings = page->rings()->findChildren<BriskletUsageRing *>();
    ASSERT_EQ(rings.size(), 2);
    EXPECT_EQ(rings[0]->caption(), QStringLiteral("5h"));
    // The text cuts the decimals while the ring keeps them: the progress of 0.425 below is 42.5
    // percent, shown as 42%.
    EXPECT_EQ(rings[0]->valueText(), QStringLiteral("42% used"));
    EXPECT_DOUBLE_EQ(rings[0]->progress(), 0.425);
    EXPECT_EQ(rings[1]->caption(), QStringLiteral("Weekly"));
    EXPECT_EQ(rings[1]->valueText(), QStringLiteral("7% used"));
    EXPECT_TRUE(page->resetRow()->isVisible());
    // The page's own formatter gives the expected text, so this checks which reset time was picked
    // and not how it is written.
    EXPECT_EQ(page->resetLabel()->text(), UsageSettingsPage::resetText(1767225600));
    EXPECT_NE(page->rings()->findChild<QPushButton *>(QStringLiteral("openCodexButton")), nullptr);
    page->rings()->findChild<QPushButton *>(QStringLiteral("openCodexButton"))->click();
    EXPECT_EQ(codexOpenings, 1);

    // A failed refresh keeps the earlier rings.
    codex.answer("nothing useful\n");
    page->refreshButton()->click();
    // The click has to set the loading state at once; otherwise this wait would end before the
    // refresh had begun.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    EXPECT_TRUE(page->hasFailed());
    EXPECT_EQ(page->rings()->findChildren<BriskletUsageRing *>().size(), 2);
    EXPECT_FALSE(page->placeholder()->isVisible());
}

TEST_F(UsagePageTest, AFailedFirstReadSaysUnavailableUntilARefreshRuns) {
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    codex.answer("not json\n");
    UsageSettingsPage *page = openUsage();
    QTRY_VERIFY_WITH_TIMEOUT(page->hasFailed() && !page->isLoading(), 20000);
    EXPECT_EQ(page->placeholder()->text(), QStringLiteral("用量暂不可用"));
    EXPECT_FALSE(page->rings()->isVisible());
    page->refreshButton()->click();
    // Right after the click the reading text replaces the failure text, although no answer has
    // come yet.
    EXPECT_EQ(page->placeholder()->text(), QStringLiteral("正在读取用量…"));
    // Lets the read finish before the test ends and the folder with the script is removed.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
}

TEST(UsageSettingsPageTexts, WindowCaptionsAndValues) {
    // This test has no fixture, so it brings its own settings before it writes the language.
    TempSettings settings;
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    // From 10000 minutes on the caption is "Weekly", from 60 on it counts whole hours, and below
    // that minutes. The division drops the rest: 9999 / 60 is 166.65 and gives "166h", and 90
    // gives "1h". A missing length counts as 0 minutes.
    const std::pair<std::optional<qint64>, const char *> captions[] = {
        {10080, "Weekly"}, {10000, "Weekly"}, {9999, "166h"}, {300, "5h"},          {90, "1h"},
        {60, "1h"},        {59, "59m"},       {45, "45m"},    {std::nullopt, "0m"},
    };
    for (const auto &[minutes, caption] : captions) {
        EXPECT_EQ(UsageSettingsPage::title(CodexUsageWindow{0, minutes, std::nullopt}),
                  QString::fromLatin1(caption));
    }
    // Values are cut, not rounded, so 99.9 stays at 99 and "100% used" appears only once the limit
    // is reached.
    EXPECT_EQ(UsageSettingsPage::valueText(99.9), QStringLiteral("99% used"));
    EXPECT_EQ(UsageSettingsPage::valueText(100), QStringLiteral("100% used"));
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(UsageSettingsPage::valueText(42.7), QStringLiteral("42% 已用"));
    EXPECT_EQ(UsageSettingsPage::title(CodexUsageWindow{0, 10080, std::nullopt}), QStringLiteral("每周"));
}

} // namespace
