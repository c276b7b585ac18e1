/*
 * Checks the tray menu at two levels: the model that turns a StatusMenuState into entries and
 * texts, and the StatusItem that shows them as a live QMenu and tray icon. Model tests fill in a
 * state, build the entries and look at them by position, so adding or moving an entry shifts the
 * indexes used here. The language comes from two places, the stored preference and the state, and
 * the model tests set both alike. StatusItem is given a function that returns the state and asks
 * it again when the menu opens or update() is called.
 */
#include "shell/status_item.h"
#include "shell/status_menu_model.h"

#include "l10n/l10n.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The visible part of an entry, reduced to comparable values so that one assertion can check a
// whole menu.
struct Row {
    QString title;
    bool enabled;
    bool checked;
    bool operator==(const Row &) const = default;
};

// Flattens the top level in order and leaves submenus out. A separator becomes "---" but keeps its
// own flags, which is why the expected lists write it as enabled and unchecked.
std::vector<Row> rows(const QList<StatusMenuEntry> &entries) {
    std::vector<Row> result;
    for (const auto &entry : entries) {
        result.push_back(
            {entry.kind == StatusMenuEntry::Kind::separator ? QStringLiteral("---") : entry.title,
             entry.enabled, entry.checked});
    }
    return result;
}

// Makes a failed comparison readable: a ticked row prints as "iCloud Sync [x]", and a greyed one
// gets " [disabled]" after its title.
void PrintTo(const Row &row, std::ostream *out) {
    *out << row.title.toStdString() << (row.enabled ? "" : " [disabled]") << (row.checked ? " [x]" : "");
}

class StatusMenuModelTest : public testing::Test {
protected:
    // Sets the stored preference and the state's language together, so the two can't disagree
    // within a test.
    void setLanguage(AppLanguage language) {
        settings.defaults().setValue(L10n::preferenceKey(), appLanguageRawValue(language));
        state.language = language;
    }

    TempSettings settings;
    StatusMenuState state{.hasStore = true};
};

TEST_F(StatusMenuModelTest, FullMenuInEnglish) {
    setLanguage(AppLanguage::english);
    // The status message is handed over in Chinese although the menu is English. The expected row
    // passes the same string through L10n::text, so the model has to translate it and not show it
    // as given.
    state.sync = StatusMenuState::Sync{
        .isEnabled = true, .isAvailable = true, .statusMessage = QStringLiteral("已同步")};
    state.remoteContinuationEnabled = true;
    // The leading zero shows that the code is carried as text; as a number it would come out as
    // 42917.
    state.pairingCode = QStringLiteral("042917");
    const auto entries = StatusMenuModel::build(state);
    // The status line and the pairing code are there to be read, not chosen, so both rows are
    // disabled.
    EXPECT_EQ(rows(entries), (std::vector<Row>{
                                 {"Capture an idea…", true, false},
                                 {"Inbox…", true, false},
                                 {"Local agents…", true, false},
                                 {"Settings…", true, false},
                                 {"---", true, false},
                                 {"Refresh Codex tasks", true, false},
                                 {"---", true, false},
                                 {"Language / 语言", true, false},
                                 {"iCloud Sync", true, true},
                                 {L10n::text(QStringLiteral("已同步")), false, false},
                                 {"Sync Now", true, false},
                                 {"Allow iPhone on this network", true, true},
                                 {"Pairing code: 042917", false, false},
                                 {"---", true, false},
                                 {"Quit Brisklet", true, false},
                             }));
    // Positions count the separators: 3 is Settings, 7 the language submenu and 14 Quit.
    EXPECT_EQ(entries[3].shortcut, QStringLiteral(","));
    EXPECT_EQ(entries[14].shortcut, QStringLiteral("q"));
    const auto &languages = entries[7].submenu;
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0].title, QStringLiteral("English"));
    EXPECT_EQ(languages[0].languageCode, QStringLiteral("en"));
    EXPECT_TRUE(languages[0].checked);
    EXPECT_EQ(languages[1].title, QStringLiteral("简体中文"));
    EXPECT_EQ(languages[1].languageCode, QStringLiteral("zh-Hans"));
    EXPECT_FALSE(languages[1].checked);
}

TEST_F(StatusMenuModelTest, ChineseMenuWithoutSyncControllerOrRunningServer) {
    setLanguage(AppLanguage::mandarin);
    // Loading alone greys the refresh row, although the fixture's state has a store.
    state.isLoadingContexts = true;
    const auto entries = StatusMenuModel::build(state);
    // Without a sync state its three rows are left out, and without a pairing code so is that row:
    // 11 rows instead of the 15 in the full menu.
    EXPECT_EQ(rows(entries), (std::vector<Row>{
                                 {"记录想法…", true, false},
                                 {"收件箱…", true, false},
                                 {"本机 Agent…", true, false},
                                 {"设置…", true, false},
                                 {"---", true, false},
                                 {"刷新 Codex 任务", false, false},
                                 {"---", true, false},
                                 {"Language / 语言", true, false},
                                 {"允许 iPhone 在同一网络继续会话", true, false},
                                 {"---", true, false},
                                 {"退出 Brisklet", true, false},
                             }));
    EXPECT_TRUE(entries[7].submenu[1].checked);
}

TEST_F(StatusMenuModelTest, SyncItemsFollowAvailabilityAndRefreshNeedsAStore) {
    setLanguage(AppLanguage::english);
    state.hasStore = false;
    // Sync that is present but unavailable keeps its rows in the menu, greyed, whereas a state
    // with no sync at all drops them. That keeps "Sync Now" at index 10, after the switch at 8 and
    // the status line at 9.
    state.sync = StatusMenuState::Sync{
        .isEnabled = false, .isAvailable = false, .statusMessage = QStringLiteral("同步已关闭")};
    const auto entries = StatusMenuModel::build(state);
    EXPECT_FALSE(entries[5].enabled); // refresh without a store
    EXPECT_EQ(entries[8].title, QStringLiteral("iCloud Sync"));
    EXPECT_FALSE(entries[8].enabled);
    EXPECT_FALSE(entries[8].checked);
    EXPECT_EQ(entries[10].title, QStringLiteral("Sync Now"));
    EXPECT_FALSE(entries[10].enabled);
}

// The expected texts are UTF-8 literals with characters outside ASCII, so the test decodes them
// with fromUtf8 before comparing.
struct TextCase {
    const char *name;
    AppLanguage language;
    int pending;
    bool hotKeyFailed;
    const char *toolTip;
    const char *accessibilityValue;
};

void PrintTo(const TextCase &c, std::ostream *out) {
    *out << c.name;
}

class StatusItemTexts : public testing::TestWithParam<TextCase> {
protected:
    TempSettings settings;
};

TEST_P(StatusItemTexts, ToolTipAndAccessibilityValue) {
    const TextCase &c = GetParam();
    settings.defaults().setValue(L10n::preferenceKey(), appLanguageRawValue(c.language));
    const StatusMenuState state{.hasStore = true,
                                .pendingCount = c.pending,
                                .hotKeyRegistrationFailed = c.hotKeyFailed,
                                .language = c.language};
    EXPECT_EQ(StatusMenuModel::toolTip(state), QString::fromUtf8(c.toolTip));
    EXPECT_EQ(StatusMenuModel::accessibilityValue(state), QString::fromUtf8(c.accessibilityValue));
}

// A count of 0 drops the pending part from the tool tip but is still spoken as "0 pending ideas",
// and 1 takes the singular in English. A failed hot key replaces the rest of the tool tip, count
// included, while the accessibility value keeps the count: 3 pending still reads "3 pending
// ideas".
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusItemTexts,
    testing::Values(TextCase{"NoneEnglish", AppLanguage::english, 0, false, "Brisklet · Ctrl+Alt+Space",
                             "0 pending ideas"},
                    TextCase{"OneEnglish", AppLanguage::english, 1, false,
                             "Brisklet · 1 pending · Ctrl+Alt+Space", "1 pending idea"},
                    TextCase{"OneChinese", AppLanguage::mandarin, 1, false,
                             "Brisklet · 1 待处理 · Ctrl+Alt+Space", "1 条待处理想法"},
                    TextCase{"ThreeEnglish", AppLanguage::english, 3, false,
                             "Brisklet · 3 pending · Ctrl+Alt+Space", "3 pending ideas"},
                    TextCase{"ThreeChinese", AppLanguage::mandarin, 3, false,
                             "Brisklet · 3 待处理 · Ctrl+Alt+Space", "3 条待处理想法"},
                    TextCase{"HotKeyFailedEnglish", AppLanguage::english, 3, true,
                             "Brisklet (global shortcut registration failed)", "3 pending ideas"},
                    TextCase{"HotKeyFailedChinese", AppLanguage::mandarin, 0, true,
                             "Brisklet（全局快捷键注册失败）", "0 条待处理想法"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(StatusItem, MenuIsRebuiltWhenItOpensAndActionsReportWhatWasChosen) {
    TempSettings settings;
    StatusMenuState state{.hasStore = true, .isLoadingContexts = true};
    // The lambda holds the local state by reference, so later edits reach the item the next time
    // it asks. The state is declared first and therefore outlives the item.
    StatusItem item([&] { return state; });
    // Looks the action up anew on each call, because a rebuild may replace the QAction objects and
    // leave an older pointer dangling.
    auto refreshAction = [&] {
        const auto actions = item.menu()->actions();
        return actions.at(5);
    };
    // The menu is already filled when the item is built, so this row exists before the first
    // opening.
    EXPECT_FALSE(refreshAction()->isEnabled());

    state.isLoadingContexts = false;
    // QMenu emits this signal just before it pops up; emitting it by hand stands for opening the
    // menu without needing a screen interaction.
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_TRUE(refreshAction()->isEnabled());

    QSignalSpy chosen(&item, &StatusItem::actionChosen);
    QMenu *languages = item.menu()->actions().at(7)->menu();
    ASSERT_NE(languages, nullptr);
    languages->actions().at(1)->trigger();
    // Waiting allows the signal to arrive through the event loop after trigger() has returned.
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(chosen.at(0).at(0).value<StatusMenuAction>(), StatusMenuAction::changeLanguage);
    EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("zh-Hans"));

    state.pendingCount = 2;
    // The tool tip has to follow the new count through update() alone, with no opening of the
    // menu.
    item.update();
    EXPECT_EQ(item.toolTip(), QStringLiteral("Brisklet · 2 pending · Ctrl+Alt+Space"));
}

// An icon theme of the test's own, made current for the test's life: "dialog-information" and
// "pebblewright" always, "pebblewright-tray" when asked for, each a plain square of its own colour.
class TestIconTheme {
public:
    // Remembers QIcon's current theme settings before changing them, then writes a small theme to
    // a temporary folder and makes it current. The name serves as both directory and theme name,
    // so it must be usable in a path.
    explicit TestIconTheme(const char *name, bool withTrayMark)
        : m_searchPaths(QIcon::themeSearchPaths())
        , m_themeName(QIcon::themeName())
        , m_fallbackThemeName(QIcon::fallbackThemeName()) {
        const QDir root(m_folder.path());
        root.mkpath(QStringLiteral("%1/scalable/apps").arg(QLatin1String(name)));
        // Qt recognises a theme directory by its index.theme. The scalable range of 8 to 512 takes
        // in the sizes 16, 22 and 24 that the tray test draws.
        writeFile(root.filePath(QStringLiteral("%1/index.theme").arg(QLatin1String(name))),
                  QStringLiteral("[Icon Theme]\nName=%1\nDirectories=scalable/apps\n\n"
                                 "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n")
                      .arg(QLatin1String(name)));
        m_apps = root.filePath(QStringLiteral("%1/scalable/apps").arg(QLatin1String(name)));
        writeSquare(QStringLiteral("dialog-information"), QStringLiteral("#1e90ff"));
        writeSquare(QStringLiteral("pebblewright"), QStringLiteral("#228b22"));
        if (withTrayMark) {
            writeSquare(QStringLiteral("pebblewright-tray"), QStringLiteral("#ff0000"));
        }
        // The search path is replaced, not extended, so a theme installed on the machine can't
        // supply an icon that the test wants to be missing.
        QIcon::setThemeSearchPaths({m_folder.path()});
        QIcon::setThemeName(QLatin1String(name));
        QIcon::setFallbackThemeName(QLatin1String(name));
    }
    // QIcon's theme settings are shared by the whole process, so they are put back for the tests
    // that follow.
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
        QIcon::setFallbackThemeName(m_fallbackThemeName);
    }

    QString iconFile(const QString &name) const {
        return QDir(m_apps).filePath(name + QStringLiteral(".svg"));
    }

private:
    // A fatal assertion returns from its function and can't be used in a constructor, hence this
    // void helper. After a failure here the constructor still carries on, with the test already
    // marked as failed.
    static void writeFile(const QString &path, const QString &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    void writeSquare(const QString &name, const QString &colour) {
        writeFile(iconFile(name),
                  QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                                 "<rect width=\"16\" height=\"16\" fill=\"%1\"/></svg>")
                      .arg(colour));
    }

    // Deletes the theme from disk, but only after the destructor's body has pointed QIcon back to
    // the earlier paths.
    QTemporaryDir m_folder;
    QString m_apps;
    QStringList m_searchPaths;
    QString m_themeName;
    QString m_fallbackThemeName;
};

// Both sides of a comparison are brought to one pixel format, because QImages in different formats
// don't compare equal even when they look the same.
QImage imageAt(const QIcon &icon, int side) {
    return icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The name is used twice, for the icon theme and for the test's own name.
struct TrayImageCase {
    const char *name;
    bool themeDrawsTheMark;
};

class TrayImage : public testing::TestWithParam<TrayImageCase> {};

// The tray shows the application's own mark at every tray size: the compiled-in image, or the
// theme's drawing under the application's own name. No other icon of the theme (such as an
// information sign or the application's window icon) stands in for it.
TEST_P(TrayImage, TheTrayShowsTheApplicationsOwnImage) {
    const TrayImageCase &param = GetParam();
    // The theme is current before the StatusItem is built and stays so until the item is gone.
    TestIconTheme theme(param.name, param.themeDrawsTheMark);
    const QIcon compiledIn(QStringLiteral(":/icons/pebblewright-tray.svg"));
    ASSERT_FALSE(compiledIn.isNull());
    // The theme's drawing is loaded straight from its SVG file, so the expected image doesn't
    // depend on the theme lookup under test.
    const QIcon expected =
        param.themeDrawsTheMark ? QIcon(theme.iconFile(QStringLiteral("pebblewright-tray"))) : compiledIn;

    StatusItem item([] { return StatusMenuState{}; });
    // What the tray host is given to draw.
    const auto *tray = item.findChild<QSystemTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    for (const int side : {16, 22, 24}) {
        SCOPED_TRACE(side);
        const QImage shown = imageAt(tray->icon(), side);
        // Two null images would compare equal, so an icon that draws nothing has to fail here
        // first.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, imageAt(expected, side));
    }
    // The two drawings differ, so the case tells which one the tray got.
    if (param.themeDrawsTheMark) {
        EXPECT_NE(imageAt(compiledIn, 16), imageAt(expected, 16));
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, TrayImage,
                         testing::Values(TrayImageCase{"ThemeWithoutTheMark", false},
                                         TrayImageCase{"ThemeDrawingTheMark", true}),
                         [](const testing::TestParamInfo<TrayImageCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(StatusItem, OpeningTheMenuAgainAndAgainKeepsOneLanguageSubmenu) {
    TempSettings settings;
    StatusItem item([] { return StatusMenuState{.hasStore = true}; });
    for (int opening = 0; opening < 5; ++opening) {
        Q_EMIT item.menu()->aboutToShow();
    }
    // Objects passed to deleteLater() go only when their delete event is delivered, and no event
    // loop runs here. Delivering those events by hand keeps discarded submenus from being counted
    // as children of the menu.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(item.menu()->findChildren<QMenu *>().size(), 1);
}

} // namespace
