/*
 * Checks the settings window from the outside: which section it opens on, how its sidebar handles
 * focus and keys, when a page is rebuilt and how texts follow the language. The tests take a
 * window from the fixture's open(), act on it with clicks, keys, handed-over arguments or a stored
 * preference, and then compare section(), the page's object name and the checked sidebar row,
 * which have to agree. One raw value ties these together: it is both the command-line value and
 * the beginning of the page's object name. The focus tests wait for an active window first,
 * because Qt reports focus only there.
 */
#include "settings_fixture.h"

#include "design/focus_ring.h"
#include "l10n/l10n.h"
#include "platform/bundle_info.h"
#include "settings/general_settings_page.h"
#include "settings/lab_settings_page.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "support/picking_list_check.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <set>

namespace {

using SettingsViewTest = SettingsFixture;

// Checks each argument list twice, first on the parsing function alone and then on a window opened
// with the same list, so a failure tells whether the parsing or the window went wrong.
TEST_F(SettingsViewTest, TheFirstSectionComesFromTheFirstSettingsPageArgument) {
    struct Case {
        QStringList arguments;
        SettingsSection expected;
    };
    const QString program = QStringLiteral("pebblewright");
    // The fixed cases hold the fallbacks: no flag, a flag with nothing behind it, a value in the
    // wrong case and an unknown value end in general. In the fourth a usable "lab" follows
    // "nonsense" and general is still expected, so the first flag decides and later ones are not
    // tried. The last case shows that "-settings" in front is not mistaken for "-settingsPage".
    std::vector<Case> cases = {
        {{program}, SettingsSection::general},
        {{program, "-settingsPage"}, SettingsSection::general},
        {{program, "-settingsPage", "Lab"}, SettingsSection::general},
        {{program, "-settingsPage", "nonsense", "-settingsPage", "lab"}, SettingsSection::general},
        {{program, "-settings", "-settingsPage", "updates"}, SettingsSection::updates},
    };
    // Adds a case for each section from its raw value, with "-settings" behind it so that the
    // value is not the last argument. A section added to allSettingsSections is covered without
    // another line here.
    for (SettingsSection section : allSettingsSections) {
        cases.push_back({{program, "-settingsPage", settingsSectionRawValue(section), "-settings"}, section});
    }
    for (const Case &test : cases) {
        const QString label = test.arguments.join(u' ');
        EXPECT_EQ(initialSettingsSection(test.arguments), test.expected) << label.toStdString();
        SettingsView &window = open(test.arguments);
        EXPECT_EQ(window.section(), test.expected) << label.toStdString();
        // Has to stop the test, since the next line reads through this pointer.
        ASSERT_NE(window.page(), nullptr);
        EXPECT_EQ(window.page()->objectName(), settingsSectionRawValue(test.expected) + "SettingsPage");
        // Exactly the chosen row is highlighted.
        for (SettingsSection section : allSettingsSections) {
            EXPECT_EQ(window.sidebarButton(section)->isChecked(), section == test.expected)
                << label.toStdString();
        }
        EXPECT_EQ(window.headerTitle()->text(), L10n::text(settingsSectionTitleKey(test.expected)));
    }
}

TEST_F(SettingsViewTest, AnOpenWindowFollowsASectionHandedToTheRunningInstance) {
    SettingsView &window = open({"pebblewright", "-settingsPage", "lab"});
    // The shell reaches the view without knowing its type.
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &window, "selectSectionFromArguments",
        Q_ARG(QStringList, QStringList({"pebblewright", "-settingsPage", "remote"}))));
    EXPECT_EQ(window.section(), SettingsSection::remote);
    EXPECT_TRUE(window.sidebarButton(SettingsSection::remote)->isChecked());
    QMetaObject::invokeMethod(&window, "selectSectionFromArguments",
                              Q_ARG(QStringList, QStringList({"pebblewright", "-settingsPage", "Lab"})));
    // "Lab" matches no raw value, so the window goes to general and does not stay on remote: an
    // unusable value falls back to the default here just as it does at a start.
    EXPECT_EQ(window.section(), SettingsSection::general);
}

// A section handed to the running instance moves the focus with the chosen row: from the row
// the window opened on, and from a control of the page that goes away. A control of the page
// that stays keeps the focus.
TEST_F(SettingsViewTest, AHandedOverSectionTakesTheFocusWithItsRow) {
    SettingsView &window = open();
    window.activateWindow();
    // Without an active window the hasFocus() and focusWidget() checks below would fail whatever
    // the view does.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const FocusRing *ring = window.findChild<FocusRing *>();
    ASSERT_NE(ring, nullptr);
    for (const SettingsSection chosen : allSettingsSections) {
        // Each section is handed over from two starting points: with the focus on the sidebar's
        // row for general, and with it on a button inside the general page.
        for (const bool fromPage : {false, true}) {
            // The page stays, and so does the focus in it.
            const bool pageStays = fromPage && chosen == SettingsSection::general;
            SCOPED_TRACE(settingsSectionRawValue(chosen).toStdString() + (fromPage ? " from the page" : ""));
            // Brings each round back to general, so the section chosen by the round before has no
            // influence. When general is also the chosen one, the hand-over names the section
            // already on show.
            window.selectSection(SettingsSection::general);
            QWidget *start = window.sidebarButton(SettingsSection::general);
            if (fromPage) {
                start = window.page()->findChild<QAbstractButton *>();
                ASSERT_NE(start, nullptr);
            }
            start->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(processPostedEvents());
            ASSERT_TRUE(start->hasFocus());

            ASSERT_TRUE(QMetaObject::invokeMethod(
                &window, "selectSectionFromArguments",
                Q_ARG(QStringList,
                      QStringList({"pebblewright", "-settingsPage", settingsSectionRawValue(chosen)}))));
            ASSERT_TRUE(processPostedEvents());
            ASSERT_EQ(window.section(), chosen);
            // With lab chosen from the page, the button in start goes away with its page, so the
            // lab row is expected. With general chosen from the page, nothing is replaced and
            // start itself keeps the focus.
            QWidget *const expected = pageStays ? start : window.sidebarButton(chosen);
            EXPECT_EQ(QApplication::focusWidget(), expected);
            // The ring holds a target of its own, so it is compared apart from the focus widget;
            // otherwise it could go on pointing at the control that went away.
            EXPECT_EQ(ring->target(), expected);
            for (const SettingsSection other : allSettingsSections) {
                EXPECT_EQ(window.sidebarButton(other)->isChecked(), other == chosen);
            }
        }
    }
}

TEST_F(SettingsViewTest, AClickedSidebarTakesTheFocusAndKeysPickSectionsLikeClicks) {
    SettingsView &window = open();
    // A list, so that a row number gives a section and indexOf() turns a section back into its
    // row. This relies on the sidebar showing its rows in the order of allSettingsSections.
    const QList<SettingsSection> sections(std::begin(allSettingsSections), std::end(allSettingsSections));
    // Hands the shared check what it needs to compare keys with clicks: the container of the rows,
    // their count, a way to click a row and a way to read which row is chosen now.
    expectKeysPickLikeClicks(
        {"settings sidebar", window.sidebarButton(sections.first())->parentWidget(), int(sections.size()),
         [&](int row) { QTest::mouseClick(window.sidebarButton(sections[row]), Qt::LeftButton); },
         [&]() -> std::optional<int> {
             // A click shows the section's page and marks its row.
             const SettingsSection section = window.section();
             // Gives no row at all when the page, its name and the checked button disagree, so a
             // half-done switch cannot pass for a picked row.
             if (!window.page() ||
                 window.page()->objectName() != settingsSectionRawValue(section) + "SettingsPage" ||
                 !window.sidebarButton(section)->isChecked()) {
                 return std::nullopt;
             }
             return int(sections.indexOf(section));
         }});
}

// Like a list, the sidebar is one Tab stop, the chosen section's row; the arrows move inside it.
// The page's scroll area is no stop of its own.
TEST_F(SettingsViewTest, TabPassesTheSidebarAtOneStopTheChosenRow) {
    SettingsView &window = open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The sidebar is reached as the parent of one of its rows; isAncestorOf() on it later tells
    // whether a stop lies inside.
    QWidget *sidebar = window.sidebarButton(SettingsSection::general)->parentWidget();
    const QWidget *pageArea = window.findChild<QWidget *>(QStringLiteral("settingsPageArea"));
    ASSERT_NE(pageArea, nullptr);

    // Both directions are walked from two different rows. With general alone, a sidebar whose stop
    // is fixed to its first row would pass as well.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (const SettingsSection chosen : {SettingsSection::general, SettingsSection::lab}) {
            SCOPED_TRACE(settingsSectionRawValue(chosen).toStdString() +
                         (key == Qt::Key_Tab ? " forwards" : " backwards"));
            QAbstractButton *row = window.sidebarButton(chosen);
            // A mouse click and not click(), because the row must also take the focus, which
            // click() does not give it.
            QTest::mouseClick(row, Qt::LeftButton);
            ASSERT_TRUE(processPostedEvents()); // the new page shows
            ASSERT_EQ(window.section(), chosen);
            ASSERT_TRUE(row->hasFocus());

            // Round the whole chain, back to the row.
            int sidebarStops = 0;
            int stops = 0;
            QWidget *focused = row;
            // Each key goes to the widget that took the focus from the one before, until the row
            // has it again. In a chain of the row, A and B the loop makes three steps, to A, to B
            // and to the row, so stops is 3 and sidebarStops is 1.
            do {
                QTest::keyClick(focused, key);
                QWidget *now = QApplication::focusWidget();
                ASSERT_NE(now, nullptr);
                ASSERT_NE(now, focused) << "Tab stuck at " << now->metaObject()->className();
                focused = now;
                ++stops;
                sidebarStops += sidebar->isAncestorOf(focused) ? 1 : 0;
                EXPECT_NE(focused, pageArea);
            } while (focused != row && stops < 200);
            // Fails when the walk was ended by the limit of 200 stops, which keeps a chain that
            // never returns to the row from looping for ever.
            EXPECT_EQ(focused, row);
            EXPECT_GT(stops, 1);
            EXPECT_EQ(sidebarStops, 1);
        }
    }

    // A row reached with the keys is the stop from then on: Tab leaves the sidebar from it and
    // Shift+Tab comes back to it.
    QTest::keyClick(window.sidebarButton(SettingsSection::lab), Qt::Key_Home);
    // The loops above end with lab chosen, so Home was pressed on its row and has to lead to the
    // first one, general.
    ASSERT_TRUE(processPostedEvents());
    QAbstractButton *first = window.sidebarButton(SettingsSection::general);
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(sidebar->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(SettingsViewTest, ChoosingASectionBuildsItsPageAfreshAndClosingKeepsTheSection) {
    SettingsView &window = open();
    window.sidebarButton(SettingsSection::lab)->click();
    EXPECT_EQ(window.section(), SettingsSection::lab);
    // A QPointer becomes null when its object is destroyed, which is how the end of this test sees
    // that the old page is gone.
    QPointer<SettingsPage> lab = window.page();
    ASSERT_TRUE(qobject_cast<LabSettingsPage *>(lab));

    window.hide();
    window.show();
    // The same page object must survive hiding and showing, not only the same section; a rebuilt
    // page would lose what its controls held.
    EXPECT_EQ(window.page(), lab);
    EXPECT_TRUE(window.sidebarButton(SettingsSection::lab)->isChecked());

    window.sidebarButton(SettingsSection::general)->click();
    window.sidebarButton(SettingsSection::lab)->click();
    // Only asks for some page. Comparing it with the old address would prove little, as a new
    // object may be given the memory of a destroyed one.
    EXPECT_NE(window.page(), nullptr);
    // Runs the event loop while it waits, which a page released with deleteLater() needs before it
    // is really destroyed.
    QTRY_VERIFY(lab.isNull());
}

TEST_F(SettingsViewTest, ALanguageSwitchRedrawsTitlesSubtitlesAndGroupTitles) {
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    SettingsView &window = open();
    EXPECT_EQ(window.headerTitle()->text(), QStringLiteral("General"));
    EXPECT_EQ(window.headerSubtitle()->text(), QStringLiteral("Language, appearance and inbox layout"));
    EXPECT_TRUE(labelTexts(window.page()).contains(QStringLiteral("Inbox layout")));

    // Written by the status menu or anyone else: the open window follows.
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    // No events are processed between the write and this check, so the texts must have changed by
    // the time setValue() returns.
    EXPECT_EQ(window.headerTitle()->text(), QStringLiteral("通用"));
    EXPECT_EQ(window.headerSubtitle()->text(), QStringLiteral("语言、外观与收件箱布局"));
    EXPECT_TRUE(labelTexts(window.page()).contains(QStringLiteral("收件箱布局")));
    EXPECT_EQ(window.sidebarButton(SettingsSection::sync)->text(), QStringLiteral("同步"));
    EXPECT_EQ(window.sidebarButton(SettingsSection::agents)->text(), QStringLiteral("Agent"));
    EXPECT_TRUE(labelTexts(&window).contains(QStringLiteral("Brisklet")));

    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    EXPECT_EQ(window.sidebarButton(SettingsSection::sync)->text(), QStringLiteral("Sync"));
    EXPECT_EQ(window.sidebarButton(SettingsSection::agents)->text(), QStringLiteral("Agent"));
    EXPECT_TRUE(labelTexts(&window).contains(QStringLiteral("Brisklet")));
}

TEST_F(SettingsViewTest, SidebarRowsAndPickerSegmentsKeepOneHeightInEitherScript) {
    SettingsView &window = open();
    // Collects the distinct heights of the sidebar rows and of the picker's segments. Heights of
    // 30, 30 and 31 would give the set {30, 31} with size 2, so a size of 1 means that they are
    // equal.
    const auto heights = [&] {
        // The layouts the language switch asked for, run now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::set<int> sidebar;
        for (SettingsSection section : allSettingsSections) {
            sidebar.insert(window.sidebarButton(section)->height());
        }
        std::set<int> segments;
        const SegmentedPicker *picker = page<GeneralSettingsPage>()->languagePicker();
        for (const QString &value : {QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
            const QPushButton *segment = picker->segmentButton(value);
            segments.insert(segment->height());
            // The label is never cut off at the top or bottom.
            EXPECT_GE(segment->height(), segment->fontMetrics().height()) << value.toStdString();
        }
        return std::pair{sidebar, segments};
    };
    // Heights are compared within one language only; the sidebar may be taller in one script than
    // in the other.
    for (const QString &language : {QStringLiteral("zh-Hans"), QStringLiteral("en")}) {
        UserDefaults::standard().setValue(L10n::preferenceKey(), language);
        const auto [sidebar, segments] = heights();
        EXPECT_EQ(sidebar.size(), 1u) << language.toStdString();
        EXPECT_EQ(segments.size(), 1u) << language.toStdString();
    }
}

TEST_F(SettingsViewTest, TheFooterShowsVersionAndBuild) {
    SettingsView &window = open();
    // Put together from the same two parts the view has to show, so the test holds for whichever
    // build runs it: version 1.2 with build 34 would read "1.2 (34)".
    const QString expected = BundleInfo::shortVersion() + " (" + BundleInfo::buildNumber() + ")";
    EXPECT_EQ(SettingsView::versionText(), expected);
    EXPECT_EQ(window.versionLabel()->text(), expected);
}

TEST_F(SettingsViewTest, AGroupShowsItsFootnoteOnlyWhenItHasOne) {
    SettingsGroup plain(QStringLiteral("版本"));
    // A group without a footnote has no label object at all, so the pointer has to be checked
    // before use.
    EXPECT_EQ(plain.footnoteLabel(), nullptr);
    SettingsGroup noted(QStringLiteral("尺寸"), QStringLiteral("固定尺寸，保证写作区域稳定。"));
    ASSERT_NE(noted.footnoteLabel(), nullptr);
    // The footnote given to the constructor serves as a text key, so the expected text is looked
    // up too and the check holds in either language.
    EXPECT_EQ(noted.footnoteLabel()->text(), L10n::text(QStringLiteral("固定尺寸，保证写作区域稳定。")));
}

} // namespace
