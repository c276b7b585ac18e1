/*
 * Builds the window controllers against temporary settings and checks what their windows show:
 * sizes, window buttons, titles in each language, behaviour on close, and saved frames. The
 * language is written to the settings before the controllers are constructed, and each language
 * round builds a new set, so every title is read from a window made under that language. Passing
 * nullptr as the content factory is enough where only the window itself is examined.
 */
#include "shell/window_controllers.h"

#include "capture/capture_panel_controller.h"
#include "firstrun/first_run_window_controller.h"
#include "inbox/inbox_presentation.h"
#include "l10n/l10n.h"
#include "store/larkspur_store.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WindowControllersTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a language or frame stored by one test
    // goes through that test's own TempSettings object.
    TempSettings settings;
};

TEST_F(WindowControllersTest, SizesTitlesAndMinimumsInEachLanguage) {
    for (const auto language : allAppLanguages) {
        settings.defaults().setValue(L10n::preferenceKey(), appLanguageRawValue(language));
        const bool chinese = language == AppLanguage::mandarin;
        InboxWindowController inbox(nullptr);
        AgentWindowController agents(nullptr);
        SettingsWindowController settingsWindow(nullptr);

        EXPECT_EQ(inbox.window()->size(), QSize(1040, 680));
        EXPECT_EQ(inbox.window()->minimumSize(), QSize(460, 520));
        // The inbox title is the same in both languages, unlike the two titles below.
        EXPECT_EQ(inbox.window()->windowTitle(), QStringLiteral("Brisklet"));

        EXPECT_EQ(agents.window()->size(), QSize(900, 620));
        EXPECT_EQ(agents.window()->minimumSize(), QSize(760, 480));
        EXPECT_EQ(agents.window()->windowTitle(),
                  chinese ? QStringLiteral("本机 Agent") : QStringLiteral("Local agents"));
        EXPECT_FALSE(agents.window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

        EXPECT_EQ(settingsWindow.window()->size(), QSize(900, 544));
        EXPECT_EQ(settingsWindow.window()->minimumSize(), QSize(760, 520));
        EXPECT_EQ(settingsWindow.window()->windowTitle(),
                  chinese ? QStringLiteral("设置") : QStringLiteral("Settings"));
    }
}

TEST_F(WindowControllersTest, TheFirstRunWindowKeepsItsSizeAndOffersNoMaximising) {
    FirstRunWindowController firstRun([] {});
    AppWindow *window = firstRun.window();
    EXPECT_EQ(window->size(), QSize(680, 400));
    EXPECT_EQ(window->minimumSize(), QSize(680, 400));
    EXPECT_EQ(window->maximumSize(), QSize(680, 400));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));

    firstRun.showWindow();
    // Asks for more than the maximum on purpose. With minimum and maximum both at 680 x 400, a
    // request for 1000 x 700 must end at 680 x 400, even after the posted events have run.
    window->resize(1000, 700);
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(window->size(), QSize(680, 400));
}

TEST_F(WindowControllersTest, AWindowListCanTellEveryWindowApart) {
    TempHome home;
    // The store is declared outside the loop because each panel takes a reference to it and must
    // be destroyed first. The assertion below guards the double dereference in **store.
    auto store = LarkspurStore::create(std::make_shared<FakeCodexBridge>());
    ASSERT_TRUE(store.has_value());
    for (const auto language : allAppLanguages) {
        settings.defaults().setValue(L10n::preferenceKey(), appLanguageRawValue(language));
        InboxWindowController inbox(nullptr);
        AgentWindowController agents(nullptr);
        SettingsWindowController settingsWindow(nullptr);
        FirstRunWindowController firstRun([] {});
        CapturePanelController panel(**store, [] {});
        const QStringList titles{inbox.window()->windowTitle(), agents.window()->windowTitle(),
                                 settingsWindow.window()->windowTitle(), firstRun.window()->windowTitle(),
                                 panel.window()->windowTitle()};
        // A set drops duplicates, so two equal titles among the five would leave four entries and
        // fail the comparison. The joined list is printed to show which ones clash.
        EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size())
            << titles.join(" | ").toStdString();
        EXPECT_EQ(panel.window()->windowTitle(), language == AppLanguage::mandarin
                                                     ? QStringLiteral("Brisklet · 记录想法")
                                                     : QStringLiteral("Brisklet · Capture an idea"));
    }
}

TEST_F(WindowControllersTest, ClosingTheInboxOnlyHidesItAndKeepsTheViewState) {
    QLineEdit *field = nullptr;
    InboxPresentation *seen = nullptr;
    // The factory keeps pointers to what it receives and returns, so the test can later compare
    // them with what the controller exposes. Checking seen before showWindow() also proves that
    // the factory runs during construction, not on first show.
    InboxWindowController inbox([&](InboxPresentation &presentation) {
        seen = &presentation;
        return field = new QLineEdit;
    });
    EXPECT_EQ(seen, &inbox.presentation());
    inbox.showWindow();
    field->setText(QStringLiteral("half typed"));
    EXPECT_TRUE(inbox.window()->close() == false || !inbox.window()->isVisible());
    EXPECT_FALSE(inbox.window()->isVisible());
    inbox.showWindow();
    EXPECT_TRUE(inbox.window()->isVisible());
    // The same pointer and the same half-typed text show that the second showWindow() reuses the
    // existing content instead of calling the factory again.
    EXPECT_EQ(inbox.window()->rootView(), field);
    EXPECT_EQ(field->text(), QStringLiteral("half typed"));
}

TEST_F(WindowControllersTest, FramesAreSavedUnderTheirAutosaveNamesAndRestored) {
    {
        SettingsWindowController first(nullptr);
        first.showWindow();
        // This size differs from the default 900 x 544 yet stays above the 760 x 520 minimum, so
        // finding 800 x 560 in the second controller can only come from the saved frame. The inner
        // scope destroys the first controller before the second reads the settings.
        first.window()->setGeometry(40, 50, 800, 560);
        first.window()->hide();
    }
    EXPECT_TRUE(settings.defaults().contains(AppWindow::frameKey(QStringLiteral("Brisklet.Settings"))));
    SettingsWindowController second(nullptr);
    EXPECT_EQ(second.window()->size(), QSize(800, 560));
    EXPECT_FALSE(settings.defaults().contains(AppWindow::frameKey(QStringLiteral("Pebblewright.Inbox"))));
}

} // namespace
