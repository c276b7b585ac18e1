/*
 * Drives the inbox window through its real widgets and checks what it shows and what reaches the
 * store and the settings. A test seeds ideas through the fixture, opens a window with openInbox,
 * acts by clicks, keys or calls on the view's state, runs the posted events, and then reads the
 * widgets back. The store and settings belong to the fixture and outlast a window, so a second
 * window in the same test sees the same ideas and layout. Focus tests first wait for the window to
 * be active, because a widget reports focus just in an active window. Helpers between the tests
 * name the focused widget, type into it, and measure contrast in grabbed pictures.
 */
#include "inbox_fixture.h"
#include "support/desktop_font.h"
#include "support/picking_list_check.h"
#include "support/qt_printers.h"

#include "design/brisklet_chip.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/button_text.h"
#include "design/color_from_hex.h"

#include "inbox/capture_detail_view.h"
#include "inbox/capture_list_model.h"
#include "inbox/capture_route_picker.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_view.h"
#include "inbox/send_mark_button.h"
#include "inbox/status_filter_row.h"
#include "inbox/usage_popover.h"
#include "l10n/l10n.h"
#include "shell/window_controllers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Lists what a menu shows, in order. Plain separators are left out and titled ones kept, so an
// expected list holds the headings among the entries. Indexes into the result match
// menu->actions() just where no plain separator comes before them.
QStringList actionTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // Section headings are separators with a text.
        if (!action->isSeparator() || !action->text().isEmpty()) {
            texts.append(action->text());
        }
    }
    return texts;
}

} // namespace

// Adds one inbox window to the fixture's store, settings and bridge. Tests keep references into
// that window, and these are valid until the controller is reset or replaced.
class InboxViewTest : public InboxFixture {
protected:
    // The window goes first: its view was built on *store and the fixture's services, so it must
    // not outlive what the base TearDown takes down.
    void TearDown() override {
        controller.reset();
        InboxFixture::TearDown();
    }

    // Opens a window and returns its root view. A second call in a test builds the new controller
    // first and then destroys the old one by the assignment, so an earlier InboxView reference
    // dangles from then on. The size is set before showing, so the first layout already happens at
    // the wanted width.
    InboxView &openInbox(int width = 1040, int height = 680) {
        controller = std::make_unique<InboxWindowController>(InboxView::factory(*store, services()));
        controller->window()->resize(width, height);
        controller->showWindow();
        // Layout and visibility changes may still be queued at this point; running them here lets
        // a test read geometry straight away.
        processPostedEvents();
        return view();
    }

    // Changes the width of the open window at the default height of 680 and runs the queued layout
    // work, so bodyKind() and the panes can be read right after the call.
    void resize(int width) {
        controller->window()->resize(width, 680);
        processPostedEvents();
    }

    // Looks the view up from the window at each call. Needs an open window whose root widget is an
    // InboxView, so call it after openInbox.
    InboxView &view() const { return *qobject_cast<InboxView *>(controller->window()->rootView()); }

    // Owns the window and, through it, the view. Null until openInbox runs and again after a
    // reset.
    std::unique_ptr<InboxWindowController> controller;
};

// Checks three things that decide the layout in turn: no stored setting, each stored value, and
// the window's width.
TEST_F(InboxViewTest, LayoutsAreChosenByWidthAndStoredSetting) {
    saveIdea("one");
    InboxView &view = openInbox();
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::regular);
    EXPECT_FALSE(view.showsNarrowHeader());
    EXPECT_TRUE(view.listPane()->isVisible());
    EXPECT_TRUE(view.detailPane()->isVisible());
    EXPECT_FALSE(view.sidebarPane()->isVisible());
    EXPECT_FALSE(view.quickComposer()->isVisible());
    EXPECT_TRUE(view.listNewIdeaButton()->isVisible());
    EXPECT_EQ(view.listPane()->width(), 320);

    // A stored layout value with the panes and list width it must lead to.
    struct Case {
        const char *stored;
        bool sidebar;
        bool quickComposer;
        bool listNewIdea;
        int listWidth;
    };
    // The sidebar narrows the list from 320 to 300. The bottom layout trades the list's new-idea
    // button for the quick composer, so these two columns are opposites in every row.
    const Case cases[] = {
        {"sidebar", true, false, true, 300},
        {"bottom", false, true, false, 320},
        {"three", false, false, true, 320},
        {"unknown value", false, false, true, 320},
    };
    for (const auto &c : cases) {
        // The value is written to the settings behind the view's back while the window stays open,
        // so the window has to notice the change by itself.
        settings.defaults().setValue(InboxLayouts::preferenceKey, QString::fromUtf8(c.stored));
        processPostedEvents();
        EXPECT_EQ(view.sidebarPane()->isVisible(), c.sidebar) << c.stored;
        EXPECT_EQ(view.quickComposer()->isVisible(), c.quickComposer) << c.stored;
        EXPECT_EQ(view.listNewIdeaButton()->isVisible(), c.listNewIdea) << c.stored;
        EXPECT_EQ(view.listPane()->width(), c.listWidth) << c.stored;
    }
    // The layout menu marks the current one; an unknown value counts as three columns.
    std::unique_ptr<QMenu> layouts(view.buildLayoutMenu(nullptr));
    // The order matters below: entry 0 is checked because the loop ended on the unknown value, and
    // entry 2 is the sidebar, whose trigger must store "sidebar".
    EXPECT_EQ(actionTexts(layouts.get()), (QStringList{"Three columns", "Bottom composer", "Sidebar"}));
    EXPECT_TRUE(layouts->actions().at(0)->isChecked());
    layouts->actions().at(2)->trigger();
    EXPECT_EQ(settings.defaults().string(InboxLayouts::preferenceKey), "sidebar");

    // Narrow windows: compact body below 780, narrow header below 620.
    resize(779);
    // Both limits are exclusive: 779 is compact and 619 has the narrow header, while 620 already
    // has the normal header again although its body is still below 780.
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::compact);
    EXPECT_FALSE(view.showsNarrowHeader());
    resize(619);
    EXPECT_TRUE(view.showsNarrowHeader());
    resize(620);
    EXPECT_FALSE(view.showsNarrowHeader());
    resize(900);
    // Widening restores the regular body, so the compact state is not sticky.
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::regular);
}

// Every status chip, "Archived" last, is drawn whole inside its row and the pane, however
// narrow the list and in either language: chips that do not fit go on to another line.
TEST_F(InboxViewTest, EveryStatusChipIsShownWhole) {
    // One idea is enough to keep the list and its chips on screen; with none, leaving the composer
    // would show the empty state instead.
    saveIdea("one");
    for (const char *language : {"en", "zh-Hans"}) {
        // The language is stored before each window opens, so none of these windows has to switch
        // while it is open.
        settings.defaults().setValue(L10n::preferenceKey(), QString::fromLatin1(language));
        // The widths cover the regular body (1040, 780), the compact body with the normal header
        // (700), and the narrow header (560, 400).
        for (const int width : {1040, 780, 700, 560, 400}) {
            InboxView &view = openInbox(width);
            // A narrow window shows the list rather than the composer.
            view.state().backToList();
            processPostedEvents();
            const StatusFilterRow *row = view.statusFilterRow();
            ASSERT_TRUE(row->isVisible()) << language << " " << width;
            const QList<BriskletChip *> &chips = row->chips();
            // An ASSERT, since chips.last() below needs a chip to exist.
            ASSERT_EQ(chips.size(), 5);
            EXPECT_EQ(chips.last()->objectName(), "archived");
            for (qsizetype i = 0; i < chips.size(); ++i) {
                const BriskletChip *chip = chips.at(i);
                SCOPED_TRACE(std::string(language) + " " + std::to_string(width) + " " +
                             chip->objectName().toStdString());
                EXPECT_TRUE(chip->isVisible());
                // A chip squeezed by its row would be smaller than its size hint and cut its text,
                // yet still lie inside the row.
                EXPECT_EQ(chip->size(), chip->sizeHint());
                EXPECT_TRUE(row->rect().contains(chip->geometry()));
                // Nothing above it (the header, the pane, the window) cuts it off.
                EXPECT_EQ(chip->visibleRegion(), QRegion(chip->rect()));
                // Comparing with the earlier chips alone covers each pair once: the fifth chip is
                // checked against four, which makes ten pairs in all.
                for (qsizetype j = 0; j < i; ++j) {
                    EXPECT_FALSE(chip->geometry().intersects(chips.at(j)->geometry()));
                }
            }
            // Destroys the window before the next one opens, so two windows are not on screen
            // together. The view, row and chips references are dead after this line.
            controller.reset();
        }
    }
}

// Follows an idea from the empty state's own editor into the store and on to the detail pane.
TEST_F(InboxViewTest, EmptyStateAndSavingFromIt) {
    InboxView &view = openInbox();
    // A fresh window composes, so the layout shows.
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::regular);
    EXPECT_TRUE(view.composerEditor()->hasFocus() || view.composerEditor()->isVisible());
    // With no ideas stored, leaving the composer has no list to go back to, so the body becomes
    // the empty state.
    view.state().backToList();
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::emptyState);
    EXPECT_FALSE(view.emptyStateSendButton()->isEnabled());

    // Text made of blanks and line breaks counts as empty, so the send button has to stay
    // disabled.
    view.emptyStateEditor()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(view.emptyStateSendButton()->isEnabled());
    view.emptyStateEditor()->setPlainText(QStringLiteral("from the empty state"));
    // The draft is in the store at once, without running events or waiting for a timer.
    EXPECT_EQ(store->draftText(), "from the empty state");
    EXPECT_TRUE(view.emptyStateSendButton()->isEnabled());
    view.window()->activateWindow();
    // Needed for the focus check further down: hasFocus() is false for a widget in an inactive
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    QTest::mouseClick(view.emptyStateSendButton(), Qt::LeftButton);
    // Saving gives the store its first idea, which ends the empty state and opens that idea in the
    // detail pane.
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::regular);
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->capture().text, "from the empty state");
    // The empty state is gone; the saved idea's text has the focus.
    EXPECT_TRUE(view.detailView()->editor()->hasFocus());
    EXPECT_EQ(view.bannerText(), "Idea saved locally.");
}

TEST_F(InboxViewTest, CompactBodyShowsListOrDetailWithBack) {
    const QUuid id = saveIdea("compact idea");
    // 700 lies below the 780 limit of the regular body, so list and detail take turns in one pane.
    InboxView &view = openInbox(700);
    view.state().backToList();
    processPostedEvents();
    EXPECT_EQ(view.bodyKind(), InboxBodyKind::compact);
    EXPECT_TRUE(view.listPane()->isVisible());
    EXPECT_FALSE(view.backRow()->isVisible());
    view.state().setSelectedCaptureID(id);
    processPostedEvents();
    EXPECT_FALSE(view.listPane()->isVisible());
    EXPECT_TRUE(view.backRow()->isVisible());
    EXPECT_TRUE(view.detailPane()->isVisible());
    view.backButton()->click();
    processPostedEvents();
    EXPECT_TRUE(view.listPane()->isVisible());
    // Back clears the selection and does not just swap the panes; a selection left in place would
    // bring the detail back.
    EXPECT_EQ(view.state().selectedCaptureID(), std::nullopt);
}

// Covers the two ways an edit is stored: by the timer after a pause in typing, and at once when
// another idea is selected.
TEST_F(InboxViewTest, DetailEditorSavesOnceAfterThePauseAndOnLeaving) {
    const QUuid first = saveIdea("first");
    const QUuid second = saveIdea("second");
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(first);
    CaptureDetailView *detail = view.detailView();
    ASSERT_NE(detail, nullptr);

    // Counts changes of the stored text, not signals: capturesChanged may also fire for other
    // reasons, so each signal is compared with the last text seen.
    int textUpdates = 0;
    QString lastText = captureWithID(first)->text;
    QObject::connect(store.get(), &LarkspurStore::capturesChanged, store.get(), [&] {
        const QString now = captureWithID(first)->text;
        if (now != lastText) {
            ++textUpdates;
            lastText = now;
        }
    });
    QElapsedTimer sinceEdit;
    // The longest real pause between two inserts. A wait of 100 ms can take far longer on a busy
    // machine, and then the autosave may rightly run between the pieces. The exact counts are
    // therefore checked just when every gap stayed below 350 ms.
    qint64 longestGap = 0;
    const QStringList pieces = {"a", "b", "c"};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            QTest::qWait(100);
            longestGap = std::max(longestGap, sinceEdit.elapsed());
        }
        // Moving to the end makes each piece an append, so "first" grows to "firstabc".
        detail->editor()->moveCursor(QTextCursor::End);
        detail->editor()->insertPlainText(pieces.at(i));
        // Restarted after each insert, so the next reading covers the time since the last edit,
        // not since the first.
        sinceEdit.start();
    }
    if (longestGap < 350) {
        EXPECT_EQ(textUpdates, 0);
    }
    // Waits for the final text whatever the timing was; the counts around it are what depend on
    // the gaps.
    ASSERT_TRUE(waitUntil([&] { return captureWithID(first)->text == "firstabc"; }));
    ASSERT_TRUE(waitPastTimersDueWithin(400ms)); // a save scheduled again would have run
    if (longestGap < 350) {
        EXPECT_EQ(textUpdates, 1);
    }
    EXPECT_EQ(captureWithID(first)->text, "firstabc");
    // Sets a common starting point: on a slow run the count may be above 1 here, and the checks
    // below expect exactly one more.
    textUpdates = 1;

    // Selecting another idea commits a pending edit once.
    detail->setAutosaveDelay(10s);
    // With the delay now at 10 s the timer cannot be what stores this edit; the change of
    // selection has to do it.
    detail->editor()->moveCursor(QTextCursor::End);
    detail->editor()->insertPlainText(QStringLiteral("!"));
    view.state().setSelectedCaptureID(second);
    // Read before any events run, so the commit must happen inside setSelectedCaptureID.
    EXPECT_EQ(textUpdates, 2);
    EXPECT_EQ(captureWithID(first)->text, "firstabc!");
    // The view is asked again for its detail view, as the earlier pointer belonged to the idea
    // just left.
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->editedText(), "second");
    // Running the queued work shows that no second save of the same edit was left behind.
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(textUpdates, 2);
}

TEST_F(InboxViewTest, ClickingARowOpensItInTheDetailPane) {
    const QUuid first = saveIdea("first");
    const QUuid second = saveIdea("second");
    InboxView &view = openInbox();
    QListView *list = view.captureList()->listView();
    // Finds the idea's row in the model and clicks the middle of its rectangle. visualRect is in
    // viewport coordinates, so the event goes to the viewport and not to the list itself.
    const auto click = [&](const QUuid &id, Qt::KeyboardModifiers modifiers = {}) {
        const QModelIndex index = list->model()->index(view.captureList()->model()->rowOf(id), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
        processPostedEvents();
    };
    click(first);
    EXPECT_EQ(view.state().selectedCaptureID(), first);
    // A fresh window starts out composing; opening an idea has to end that.
    EXPECT_FALSE(controller->presentation().isComposing());
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->capture().id, first);
    click(second);
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->capture().id, second);
    // Control-click on the selected row deselects it, which leaves the detail pane without an
    // idea.
    click(second, Qt::ControlModifier);
    EXPECT_EQ(view.state().selectedCaptureID(), std::nullopt);
    EXPECT_EQ(view.detailView(), nullptr);
}

// Hands the list to a shared check that compares picking by keys with picking by clicks.
TEST_F(InboxViewTest, AClickedListTakesTheFocusAndKeysPickIdeasLikeClicks) {
    for (const char *text : {"first", "second", "third", "fourth"}) {
        saveIdea(text);
    }
    InboxView &view = openInbox();
    QListView *list = view.captureList()->listView();
    const CaptureListModel *model = view.captureList()->model();
    // The check gets a name for messages, the list, its row count, a way to click a row, and a way
    // to ask which row is open now.
    expectKeysPickLikeClicks({"ideas", list, model->rowCount(),
                              [&](int row) {
                                  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                                    list->visualRect(model->index(row)).center());
                              },
                              [&]() -> std::optional<int> {
                                  // A click opens the idea in the detail pane.
                                  const std::optional<QUuid> id = view.state().selectedCaptureID();
                                  // A row counts as picked when the selection and the detail pane
                                  // agree on the idea. A highlighted row whose idea is not open
                                  // yields no row.
                                  if (!id || !view.detailView() || view.detailView()->capture().id != *id) {
                                      return std::nullopt;
                                  }
                                  return model->rowOf(*id);
                              }});
}

TEST_F(InboxViewTest, ReroutingCommitsTheTextFirst) {
    listTasks({task("task-a", "A"), task("task-b", "B")});
    // The second argument is the source task and the third the target, so this idea starts out
    // targeted at task A.
    const QUuid id = saveIdea("route me", QStringLiteral("task-a"), QStringLiteral("task-a"));
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(id);
    CaptureDetailView *detail = view.detailView();
    ASSERT_NE(detail, nullptr);
    detail->setAutosaveDelay(10s);
    // A delay of 10 s keeps the timer out of this test: the added words can reach the store just
    // through the reroute.
    detail->editor()->moveCursor(QTextCursor::End);
    detail->editor()->insertPlainText(QStringLiteral(" now"));
    std::unique_ptr<QMenu> menu(detail->targetPicker()->buildMenu(nullptr));
    QAction *taskB = nullptr;
    for (QAction *action : menu->actions()) {
        // An entry's text goes on after the task's title, so the match is on the title and the
        // space that follows it.
        if (action->text().startsWith("B ")) {
            taskB = action;
        }
    }
    ASSERT_NE(taskB, nullptr);
    taskB->trigger();
    // Copies the stored idea straight after the trigger, with no events run, so text and target
    // must both be in place by then.
    const CaptureItem stored = *captureWithID(id);
    EXPECT_EQ(stored.text, "route me now");
    EXPECT_EQ(stored.targetThreadID, std::optional<QString>("task-b"));
    EXPECT_EQ(stored.targetTitle, std::optional<QString>("B"));
    EXPECT_EQ(view.bannerText(), "Task links updated.");
}

// Goes through both ways back from the archive: the undo entry in the "more" menu and, in a new
// window, the restore entry of the row's own menu.
TEST_F(InboxViewTest, ArchiveFromTheEditorUndoAndRestoreAfterLanguageSwitch) {
    const QUuid id = saveIdea("archive me");
    // A second idea keeps the inbox from falling into the empty state once the first is archived.
    saveIdea("stay");
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(id);
    ASSERT_NE(view.detailView(), nullptr);
    view.detailView()->archiveButton()->click();
    processPostedEvents();
    EXPECT_EQ(view.state().selectedCaptureID(), std::nullopt);
    EXPECT_EQ(view.bannerText(), "Archived. You can undo this now.");
    std::unique_ptr<QMenu> more(view.buildMoreMenu(false, nullptr));
    EXPECT_EQ(actionTexts(more.get()), (QStringList{"Refresh", "Undo archive", "Open Codex"}));
    // Entry 1 is "Undo archive", as the list just checked shows.
    more->actions().at(1)->trigger();
    EXPECT_EQ(captureWithID(id)->status, CaptureStatus::saved);
    // A menu shows what was true when it was built, so a new one is needed to see that the undo
    // entry has gone.
    std::unique_ptr<QMenu> after(view.buildMoreMenu(false, nullptr));
    EXPECT_EQ(actionTexts(after.get()), (QStringList{"Refresh", "Open Codex"}));

    // Archive again, then switch language: the new inbox still reaches the idea.
    view.state().archiveCapture(id);
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    // Replaces the first window, so view must not be used from here on. The new window offers no
    // undo entry, and the idea is reached through the archived filter instead.
    InboxView &rebuilt = openInbox();
    std::unique_ptr<QMenu> rebuiltMore(rebuilt.buildMoreMenu(false, nullptr));
    EXPECT_EQ(actionTexts(rebuiltMore.get()), (QStringList{"刷新", "打开 Codex"}));
    rebuilt.state().setStatusFilter(CaptureStatus::archived);
    ASSERT_EQ(rebuilt.state().visibleCaptures().size(), 1);
    std::unique_ptr<QMenu> rowMenu(
        rebuilt.captureList()->contextMenuFor(rebuilt.state().visibleCaptures().first(), nullptr));
    EXPECT_EQ(actionTexts(rowMenu.get()), (QStringList{"复制并打开 Codex", "恢复到原状态"}));
    // Restore is the last entry. The idea returns to saved, the status it had before it was
    // archived.
    rowMenu->actions().last()->trigger();
    EXPECT_EQ(captureWithID(id)->status, CaptureStatus::saved);
    EXPECT_EQ(rebuilt.bannerText(), "已撤销归档。");
}

TEST_F(InboxViewTest, SearchFieldEditsTheStoreSearchText) {
    saveIdea("apple pie");
    saveIdea("banana");
    InboxView &view = openInbox();
    // The search ignores case: "APPLE" finds "apple pie". The row counts are read without running
    // events, so the list has to follow the field at once.
    view.searchField()->setText(QStringLiteral("APPLE"));
    EXPECT_EQ(store->searchText(), "APPLE");
    ASSERT_EQ(view.state().visibleCaptures().size(), 1);
    EXPECT_EQ(view.captureList()->model()->rowCount(), 1);
    view.searchField()->clear();
    EXPECT_EQ(view.captureList()->model()->rowCount(), 2);
    // The filter menu lists all first, then the options, for each side.
    std::unique_ptr<QMenu> filter(view.buildFilterMenu(nullptr));
    // With no tasks listed, each side offers just "All" and "Unassigned" under its heading.
    EXPECT_EQ(actionTexts(filter.get()),
              (QStringList{"Source", "All", "Unassigned", "Target", "All", "Unassigned"}));
}

// Types a search step by step and checks that the highlighted row and the open idea stay together
// until the idea stops matching.
TEST_F(InboxViewTest, AKeystrokeKeepsTheSelectedIdeaWhileItStillMatches) {
    saveIdea("tea order");
    // The same accented letter is stored in two spellings: here as "e" with a combining accent, in
    // the next idea as one character.
    const QUuid decomposed = saveIdea(QString::fromUtf8("cafe\u0301 bar"));
    const QUuid composed = saveIdea(QString::fromUtf8("caf\u00e9 menu"));
    const QUuid cafeteria = saveIdea("cafeteria plan");
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(composed);
    QListView *list = view.captureList()->listView();
    // Reads the highlight from the list widget itself, apart from the view's state. No row and
    // several rows both give no id, so a match means exactly one highlighted row.
    const auto selectedRowId = [&]() -> std::optional<QUuid> {
        const QModelIndexList rows = list->selectionModel()->selectedIndexes();
        if (rows.size() != 1) {
            return std::nullopt;
        }
        return view.captureList()->model()->captureAt(rows.first().row()).id;
    };
    ASSERT_EQ(selectedRowId(), composed);
    // A model reset makes the list view drop its selection, so the rows have to change by inserts
    // and removals. The spy must still be at zero after every step.
    QSignalSpy resets(view.captureList()->model(), &QAbstractItemModel::modelReset);

    // Each step is one keystroke; the accented letter arrives composed or decomposed.
    struct Step {
        const char *search;
        // Empty means the rows are not compared in this step, not that nothing matches.
        QList<QUuid> listed; // in the list's order
        std::optional<QUuid> selected;
    };
    // The rows come in the reverse of the order they were saved. "CAF" matches all three. "CAFÉ"
    // drops "cafeteria plan", whose "e" has no accent, but keeps both spellings of "café". Adding
    // " M" leaves "café menu", even though the accent is typed decomposed this time. With "MX"
    // nothing matches and the selection goes.
    const Step steps[] = {
        {"C", {}, composed},
        {"CA", {}, composed},
        {"CAF", {cafeteria, composed, decomposed}, composed},
        {"CAF\u00c9", {composed, decomposed}, composed},
        {"CAFE\u0301 M", {composed}, composed},
        {"CAF\u00c9 MX", {}, std::nullopt},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.search);
        view.searchField()->setText(QString::fromUtf8(step.search));
        ASSERT_TRUE(processPostedEvents());
        if (!step.listed.isEmpty()) {
            QList<QUuid> listed;
            for (const CaptureItem &capture : view.captureList()->model()->captures()) {
                listed.append(capture.id);
            }
            EXPECT_EQ(listed, step.listed);
        }
        // The state and the list widget are checked separately, because one could move without the
        // other.
        EXPECT_EQ(view.state().selectedCaptureID(), step.selected);
        EXPECT_EQ(selectedRowId(), step.selected);
    }
    EXPECT_EQ(resets.count(), 0);
}

// Clicks a task in the sidebar and checks that list, highlight and count follow it, then that the
// first row lifts the filter.
TEST_F(InboxViewTest, SidebarRowsNarrowTheSourceSide) {
    listTasks({task("task-a", "Alpha task"), task("task-b", "Beta task")});
    saveIdea("from a", QStringLiteral("task-a"));
    saveIdea("from b", QStringLiteral("task-b"));
    saveIdea("also a", QStringLiteral("task-a"));
    settings.defaults().setValue(InboxLayouts::preferenceKey, QStringLiteral("sidebar"));
    InboxView &view = openInbox();
    // One row for all ideas, at index 0, and one for each of the two tasks.
    ASSERT_EQ(view.sidebarRows().size(), 3);
    EXPECT_TRUE(view.sidebarRows().at(0)->property("filterSelected").toBool());
    // Task rows follow the store's order, which moves with selection times: find the row by title.
    const auto rowTitled = [&](const QString &title) -> QPushButton * {
        for (QPushButton *row : view.sidebarRows()) {
            for (const QLabel *label : row->findChildren<QLabel *>()) {
                if (label->text() == title) {
                    return row;
                }
            }
        }
        return nullptr;
    };
    // The row is looked up again at each use, so the test does not rely on the same button
    // surviving a change of filter.
    ASSERT_NE(rowTitled(QStringLiteral("Alpha task")), nullptr);
    rowTitled(QStringLiteral("Alpha task"))->click();
    processPostedEvents();
    // Two of the three ideas come from task A, so both the visible list and the count on the first
    // row become 2.
    EXPECT_EQ(view.state().sourceFilter(), RouteFilter::thread("task-a"));
    EXPECT_EQ(view.state().visibleCaptures().size(), 2);
    ASSERT_EQ(view.sidebarRows().size(), 3);
    EXPECT_TRUE(rowTitled(QStringLiteral("Alpha task"))->property("filterSelected").toBool());
    // The count is the last label inside the first row.
    const auto allCount = [&] { return view.sidebarRows().at(0)->findChildren<QLabel *>().last()->text(); };
    EXPECT_EQ(allCount(), "2");
    // The count follows the search too.
    view.searchField()->setText(QStringLiteral("also"));
    EXPECT_EQ(allCount(), "1");
    view.searchField()->clear();
    // Search and source filter are separate: clearing the field leaves the task filter on, and
    // clicking the first row removes that, which brings all three ideas back.
    view.sidebarRows().at(0)->click();
    processPostedEvents();
    EXPECT_EQ(view.state().visibleCaptures().size(), 3);
}

TEST_F(InboxViewTest, HeaderStatusRemoteButtonAndBanner) {
    saveIdea("one");
    // Starts with no notification in the store, so the banner has to stay hidden until one is set
    // below.
    store->setNotification(std::nullopt);
    InboxView &view = openInbox();
    EXPECT_EQ(view.statusTextLabel()->text(), "This Mac · 1 idea");
    // The status line is in the secondary style, not the tertiary one.
    EXPECT_EQ(view.statusTextLabel()->palette().color(view.statusTextLabel()->foregroundRole()),
              colorFromHex(BriskletTokens::airyDark.textSecondary));
    EXPECT_FALSE(view.bannerVisible());
    EXPECT_FALSE(view.remoteButton()->isVisibleTo(controller->window()));

    settings.defaults().setValue(QStringLiteral("Brisklet.remoteContinuationEnabled"), true);
    settings.defaults().setValue(QStringLiteral("Brisklet.remotePairingCode"), QString());
    // The message is stored in Chinese, yet the banner has to show it in the language of the
    // window.
    store->setNotification(WrenNotification::make(WrenNotificationKind::error, QStringLiteral("归档失败。")));
    EXPECT_TRUE(view.bannerVisible());
    EXPECT_EQ(view.bannerText(), "Could not archive.");
    EXPECT_TRUE(view.remoteButton()->isVisibleTo(controller->window()));
    // The button presents the remote status sheet with the stored (here empty) code.
    view.remoteButton()->click();
    ASSERT_NE(view.remoteStatusSheet(), nullptr);
    EXPECT_EQ(view.remoteStatusSheet()->pairingCode(), QString());
    view.remoteStatusSheet()->closeButton()->click();
    // The sheet may go after the click has returned, so the test polls until the view no longer
    // has one.
    EXPECT_TRUE(waitUntil([&] { return view.remoteStatusSheet() == nullptr; }));

    // The usage popover opens from the status button.
    nextUsage = CodexUsageSnapshot{CodexUsageWindow{50, 300, std::nullopt}, std::nullopt};
    runTask(view.state().refreshUsage());
    view.showUsagePopover();
    ASSERT_NE(view.usagePopover(), nullptr);
    EXPECT_TRUE(view.usagePopover()->isVisible());
}

// Closing hides the window, and showing it again must bring back the same object with its
// selection.
TEST_F(InboxViewTest, ClosingOnlyHidesAndKeepsTheState) {
    const QUuid id = saveIdea("kept selected");
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(id);
    controller->window()->close();
    EXPECT_FALSE(controller->window()->isVisible());
    controller->showWindow();
    // Comparing addresses proves that the view was not rebuilt; equal contents alone would not.
    EXPECT_EQ(&this->view(), &view);
    EXPECT_EQ(view.state().selectedCaptureID(), id);
}

// Checks when the composer may save, what a running delivery does to it, and the keyboard way to
// save.
TEST_F(InboxViewTest, ComposerSavesWithControlReturnAndWaitsForADelivery) {
    listTasks({task("target-task", "Target")});
    const QUuid delivering = saveIdea("being delivered", std::nullopt, QStringLiteral("target-task"));
    InboxView &view = openInbox();
    ASSERT_TRUE(view.composerEditor()->isVisible());
    EXPECT_FALSE(view.composerSaveButton()->isEnabled());
    view.composerEditor()->setPlainText(QStringLiteral(" \n"));
    EXPECT_FALSE(view.composerSaveButton()->isEnabled());

    // While a delivery runs the draft cannot change and nothing can be saved.
    view.composerEditor()->clear();
    // The delivery stays open until completeQueue is called on the bridge, so the test decides how
    // long the composer is blocked.
    view.state().queueCapture(delivering);
    ASSERT_TRUE(store->isQueueing());
    EXPECT_EQ(view.statusTextLabel()->text(), "Delivering");
    view.composerEditor()->setPlainText(QStringLiteral("typed meanwhile"));
    // Text set during the delivery does not stick: the editor shows the stored draft, which was
    // cleared just before.
    EXPECT_EQ(view.composerEditor()->toPlainText(), QString());
    EXPECT_FALSE(view.composerSaveButton()->isEnabled());
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));

    view.composerEditor()->setFocus();
    view.composerEditor()->setPlainText(QStringLiteral("saved by keyboard"));
    EXPECT_TRUE(view.composerSaveButton()->isEnabled());
    QTest::keyClick(view.composerEditor(), Qt::Key_Return, Qt::ControlModifier);
    // A save selects the new idea and empties the draft.
    ASSERT_TRUE(view.state().selectedCapture().has_value());
    EXPECT_EQ(view.state().selectedCapture()->text, "saved by keyboard");
    EXPECT_EQ(store->draftText(), QString());
}

// A save hides the composer or disables its button; the focus goes on where typing does,
// never to the saved idea's route picker.
TEST_F(InboxViewTest, AfterASaveTheFocusIsWhereTypingGoesOn) {
    InboxView &view = openInbox();
    QWidget *window = view.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Names the focused widget by class and accessible name, so a failed focus check tells where
    // the focus went instead.
    const auto focusName = [] {
        const QWidget *focused = QApplication::focusWidget();
        return focused ? std::string(focused->metaObject()->className()) + " " +
                             focused->accessibleName().toStdString()
                       : std::string("nothing");
    };

    // The full composer gives way to the saved idea: its text takes the focus, at its end.
    view.composerEditor()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(view.composerEditor(), QStringLiteral("first idea"));
    QTest::keyClick(view.composerEditor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->capture().text, "first idea");
    ASSERT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();
    // The keys go to whatever has the focus, and the text lands behind "first idea", which proves
    // both the right widget and a cursor at its end.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" and more"));
    EXPECT_EQ(view.detailView()->editor()->toPlainText(), "first idea and more");

    // The bottom composer stays on screen: after a click on its send button it has the focus back.
    view.state().setLayout(InboxLayout::bottom);
    processPostedEvents();
    ASSERT_TRUE(view.quickComposerEditor()->isVisible());
    view.quickComposerEditor()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(view.quickComposerEditor(), QStringLiteral("second idea"));
    // A real mouse click can move the focus to the button, which is what makes the later focus
    // check worth having.
    QTest::mouseClick(view.quickSendButton(), Qt::LeftButton);
    ASSERT_TRUE(view.state().selectedCapture().has_value());
    EXPECT_EQ(view.state().selectedCapture()->text, "second idea");
    ASSERT_TRUE(view.quickComposerEditor()->hasFocus()) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("third"));
    // The draft holds just "third": the save had emptied it, and the new keys still reached the
    // composer.
    EXPECT_EQ(store->draftText(), "third");
}

namespace {

// Describes the focused widget for failure messages, or says "nothing" when no widget has the
// focus.
std::string focusName() {
    const QWidget *focused = QApplication::focusWidget();
    return focused ? std::string(focused->metaObject()->className()) + " " +
                         focused->accessibleName().toStdString()
                   : std::string("nothing");
}

// Types as a person does: each key goes wherever the focus is at that moment.
void typeWhereTheFocusIs(const QString &text) {
    // Characters go through toLatin1, which gives 0 for anything outside Latin-1, so pass plain
    // Latin text. An ASSERT that fails here leaves this helper, not the calling test.
    for (const QChar character : text) {
        // Read anew for each character, as the events run after the previous key may have moved
        // the focus.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "no focus before \"" << QString(character).toStdString() << '"';
        QTest::keyClick(focused, character.toLatin1());
        ASSERT_TRUE(processPostedEvents());
    }
}

// One combination of layout and window width to run the search test with.
struct SearchFocusCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold no spaces or
    // punctuation.
    const char *name;
    InboxLayout layout;
    int width;
};

// GoogleTest finds this by the type's namespace and prints the parameter with it, for example
// "Three at 1040 px".
void PrintTo(const SearchFocusCase &c, std::ostream *out) {
    *out << c.name << " at " << c.width << " px";
}

} // namespace

// Takes the window helpers from InboxViewTest. The parameter comes through WithParamInterface
// because the fixture already is a test class.
class SearchKeepsTheFocus : public InboxViewTest, public testing::WithParamInterface<SearchFocusCase> {};

// The results of a search, and a sync pass that changes the list, drop the selected idea or
// change the list under the search field; the field keeps the focus and every character.
TEST_P(SearchKeepsTheFocus, WhileTheResultsChange) {
    // Two ideas start with "ba" and two do not, so the same search both keeps rows and drops the
    // selected one.
    saveIdea("banana bread");
    saveIdea("bagel run");
    const QUuid grape = saveIdea("grape jelly");
    const QUuid plum = saveIdea("plum tart");
    // Stored before the window opens, so the window is built in the layout under test.
    settings.defaults().setValue(InboxLayouts::preferenceKey, InboxLayouts::rawValue(GetParam().layout));
    InboxView &view = openInbox(GetParam().width);
    view.state().backToList();
    ASSERT_TRUE(processPostedEvents());
    const bool regular = view.bodyKind() == InboxBodyKind::regular;
    // Makes sure each case tests the body it is meant for: 1040 gives the regular one, 700 the
    // compact one.
    ASSERT_EQ(regular, GetParam().width >= 780) << int(view.bodyKind());
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    // The compact body shows the search field only with no idea open, so nothing is selected there.
    const auto select = [&](const QUuid &id) {
        // In the compact body this does nothing, so the checks for an empty selection hold there
        // from the start and the focus checks carry the test.
        if (regular) {
            view.state().setSelectedCaptureID(id);
            ASSERT_TRUE(processPostedEvents());
            ASSERT_NE(view.detailView(), nullptr);
        }
    };
    // Applies ideas as a sync pass would and then runs the queued updates, after which the list
    // and the focus can be read.
    const auto syncPass = [&](const QList<SharedIdea> &ideas) {
        ASSERT_TRUE(store->applySharedIdeas(ideas).has_value());
        ASSERT_TRUE(processPostedEvents());
    };
    // Returns a copy of an idea in its shared form, to be changed and sent back. A missing id is
    // reported with ADD_FAILURE because an ASSERT cannot be used in a function that returns a
    // value.
    const auto shared = [&](const QUuid &id) {
        for (const SharedIdea &idea : store->sharedIdeas()) {
            if (idea.id == id) {
                return idea;
            }
        }
        ADD_FAILURE() << "no shared idea " << id.toString().toStdString();
        return SharedIdea{};
    };

    select(plum);
    view.searchField()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(view.searchField()->hasFocus());

    // Another machine archived the selected idea.
    SharedIdea archived = shared(plum);
    archived.archived = true;
    // Makes the incoming copy a minute newer than the stored one.
    archived.updatedAt = archived.updatedAt.addSecs(60);
    syncPass({archived});
    EXPECT_EQ(view.state().selectedCaptureID(), std::nullopt);
    EXPECT_TRUE(view.searchField()->hasFocus()) << focusName();

    // "b" filters out the selected idea.
    select(grape);
    // "grape jelly" does not contain "ba", so the selected idea leaves the list and its detail
    // view closes while the keys are still coming.
    typeWhereTheFocusIs(QStringLiteral("ba"));
    EXPECT_EQ(view.state().selectedCaptureID(), std::nullopt);
    EXPECT_TRUE(view.searchField()->hasFocus()) << focusName();

    // An idea that matches arrives while the user types.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The new idea also starts with "ba", so it joins "banana bread" and "bagel run" as the third
    // row.
    syncPass({SharedIdea{QUuid::createUuid(), QStringLiteral("bamboo shoots"), now, now, false}});
    EXPECT_EQ(view.captureList()->model()->rowCount(), 3);
    EXPECT_TRUE(view.searchField()->hasFocus()) << focusName();

    // "nana" completes the "ba" typed earlier. A single key lost to another widget would leave
    // something other than "banana" in the field.
    typeWhereTheFocusIs(QStringLiteral("nana"));
    EXPECT_EQ(view.searchField()->text(), "banana");
    EXPECT_TRUE(view.searchField()->hasFocus()) << focusName();
    ASSERT_EQ(view.captureList()->model()->rowCount(), 1);
    EXPECT_EQ(view.captureList()->model()->captures().first().text, "banana bread");
}

// The three layouts run at 1040, where list and detail stand side by side, and one runs at 700 for
// the compact body.
INSTANTIATE_TEST_SUITE_P(Layouts, SearchKeepsTheFocus,
                         testing::Values(SearchFocusCase{"Three", InboxLayout::three, 1040},
                                         SearchFocusCase{"Bottom", InboxLayout::bottom, 1040},
                                         SearchFocusCase{"Sidebar", InboxLayout::sidebar, 1040},
                                         SearchFocusCase{"Compact", InboxLayout::three, 700}),
                         [](const testing::TestParamInfo<SearchFocusCase> &info) {
                             return std::string(info.param.name);
                         });

// Where the focused control itself leaves the screen, the focus goes where typing goes on.
TEST_F(InboxViewTest, WhenTheFocusedControlLeavesTypingGoesOn) {
    // One window goes through all the steps, each starting from the state the last one left: first
    // is archived, then second and third, and then a new idea arrives.
    const QUuid first = saveIdea("first");
    const QUuid second = saveIdea("second");
    const QUuid third = saveIdea("third");
    InboxView &view = openInbox();
    view.state().backToList();
    ASSERT_TRUE(processPostedEvents());
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    // Sends just the chosen ideas, archived and a minute newer. The loop works on copies, so
    // nothing in the store changes before applySharedIdeas.
    const auto archiveBySync = [&](const QList<QUuid> &ids) {
        QList<SharedIdea> ideas;
        for (SharedIdea idea : store->sharedIdeas()) {
            if (ids.contains(idea.id)) {
                idea.archived = true;
                idea.updatedAt = idea.updatedAt.addSecs(60);
                ideas.append(idea);
            }
        }
        ASSERT_TRUE(store->applySharedIdeas(ideas).has_value());
        ASSERT_TRUE(processPostedEvents());
    };

    // Another machine archives the idea being edited: it stays listed and its editor keeps the focus.
    view.state().setSelectedCaptureID(first);
    ASSERT_TRUE(processPostedEvents());
    ASSERT_NE(view.detailView(), nullptr);
    view.detailView()->editor()->setFocus(Qt::MouseFocusReason);
    archiveBySync({first});
    ASSERT_NE(view.detailView(), nullptr);
    // Unlike with the focus in the search field, an idea whose text is being edited stays selected
    // when a sync archives it.
    EXPECT_EQ(view.detailView()->capture().id, first);
    EXPECT_EQ(view.detailView()->capture().status, CaptureStatus::archived);
    // rowOf gives a negative number for an idea that is not listed; the same test is turned round
    // below, once the idea has been left.
    EXPECT_GE(view.captureList()->model()->rowOf(first), 0);
    EXPECT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();
    // Once the user leaves it, the archived idea leaves the list.
    view.state().backToList();
    ASSERT_TRUE(processPostedEvents());
    EXPECT_LT(view.captureList()->model()->rowOf(first), 0);

    // The compact list gives way to the idea clicked in it: its text takes the focus.
    resize(700);
    ASSERT_EQ(view.bodyKind(), InboxBodyKind::compact);
    QListView *list = view.captureList()->listView();
    // Clicks the row itself rather than setting the selection, so the focus starts in the list
    // that is about to be hidden.
    const QModelIndex row = list->model()->index(view.captureList()->model()->rowOf(second), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    ASSERT_TRUE(processPostedEvents());
    ASSERT_FALSE(view.listPane()->isVisible());
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();

    // Back to the list: the list takes it, on the idea left.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    ASSERT_TRUE(processPostedEvents());
    ASSERT_TRUE(view.listPane()->isVisible());
    EXPECT_TRUE(list->hasFocus()) << focusName();
    // The selection here is the list's own highlight, which stays on the idea just left although
    // that idea is no longer open.
    EXPECT_EQ(view.captureList()->selection(), second);

    // A sync pass archives every idea left: the empty state's field takes it.
    resize(1040);
    // first was archived above, so these two were the last ideas listed and the empty state takes
    // over.
    archiveBySync({second, third});
    ASSERT_EQ(view.bodyKind(), InboxBodyKind::emptyState);
    ASSERT_TRUE(view.emptyStateEditor()->hasFocus()) << focusName();
    typeWhereTheFocusIs(QStringLiteral("new"));
    // The characters typed by focus alone reach the draft, which shows that the field is really
    // connected and not just focused.
    EXPECT_EQ(store->draftText(), "new");

    // An idea arrives while the draft is written there: the draft goes on in the bottom composer.
    view.state().setLayout(InboxLayout::bottom);
    // Changing the layout shows nothing new while there are no ideas, and the empty state's field
    // must keep the focus.
    ASSERT_TRUE(processPostedEvents());
    ASSERT_TRUE(view.emptyStateEditor()->hasFocus()) << focusName();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(store
                    ->applySharedIdeas(
                        {SharedIdea{QUuid::createUuid(), QStringLiteral("from the phone"), now, now, false}})
                    .has_value());
    ASSERT_TRUE(processPostedEvents());
    ASSERT_EQ(view.bodyKind(), InboxBodyKind::regular);
    EXPECT_TRUE(view.quickComposerEditor()->hasFocus()) << focusName();
    typeWhereTheFocusIs(QStringLiteral(" idea"));
    // " idea" lands behind "new", so the draft and the place to type both moved into the bottom
    // composer.
    EXPECT_EQ(store->draftText(), "new idea");
}

namespace {

// Relative luminance of an sRGB colour, from 0 for black to 1 for white; the three weights add up
// to 1.
double luminance(const QColor &color) {
    // Undoes the sRGB curve for one channel: a straight line for very dark values, a power above
    // them.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Contrast ratio of two colours in either order. Equal colours give 1, black on white gives (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the marks drawn on a picture stand out from its commonest colour, the fill they
// are drawn on: the strongest contrast any pixel has with it.
double inkContrast(const QImage &picture) {
    // Counts the pixels of each exact colour. Callers pass an opaque format, so equal colours
    // share one key.
    QMap<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    // Start value: value() gives 0 for a colour that is not in the map and adds nothing, so the
    // first colour counted replaces it. On a tie the colour that comes first in the map stays.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(fill)) {
            fill = it.key();
        }
    }
    // 1 is the lowest possible contrast, so a picture of a single colour or an empty one gives 1
    // and fails any stricter limit.
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        strongest = std::max(strongest, contrast(QColor(fill), QColor(it.key())));
    }
    return strongest;
}

} // namespace

// The new-idea button of either header shows its symbol clearly on the button's own fill.
TEST_F(InboxViewTest, TheNewIdeaSymbolReadsInBothHeaders) {
    // The dark look the application starts with.
    applyBriskletStyle(*qApp);
    // Opened after the style is applied, so the buttons are drawn in it from the start.
    InboxView &view = openInbox();
    // 1040 shows the normal header and 560, below the 620 limit, the narrow one.
    for (const int width : {1040, 560}) {
        SCOPED_TRACE(width);
        resize(width);
        ASSERT_EQ(view.showsNarrowHeader(), width < 620);
        QPushButton *newIdea = nullptr;
        // The button is found by its accessible name or its shown text, and the visibility check
        // leaves out the one in the hidden header.
        for (QPushButton *button : view.findChildren<QPushButton *>()) {
            if (button->isVisible() &&
                (button->accessibleName() == "New idea" || shownText(button) == "New idea")) {
                newIdea = button;
            }
        }
        ASSERT_NE(newIdea, nullptr);
        // Inside the button's frame.
        const int frame = newIdea->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, newIdea) + 2;
        const QImage inside = newIdea->grab(newIdea->rect().adjusted(frame, frame, -frame, -frame)).toImage();
        // The conversion drops transparency, so the count goes by the colour alone. The symbol has
        // to reach at least 3:1 against the fill.
        EXPECT_GE(inkContrast(inside.convertToFormat(QImage::Format_RGB32)), 3.0);
    }
}

namespace {

// The dots of a mark drawn on a background: along the column that holds most of the mark, its
// runs of pixels that stand out from the background by at least 3:1.
struct MarkColumn {
    // The number of separate dots found in the column.
    int runs = 0;
    // The height of the tallest dot, in pixels of the picture.
    int longestRun = 0;
};

// Works in two passes: first it finds the column with the most pixels that stand out, then it
// walks down that column and measures the runs.
MarkColumn markColumn(const QImage &picture, const QColor &background) {
    const auto stands = [&](int x, int y) {
        return contrast(QColor(picture.pixel(x, y)), background) >= 3.0;
    };
    // Stays at -1 when no pixel stands out; the second pass is then skipped and the result is zero
    // runs.
    int column = -1;
    int most = 0;
    for (int x = 0; x < picture.width(); ++x) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            count += stands(x, y) ? 1 : 0;
        }
        // The first of several equal columns wins, which is fine for dots stacked in one line.
        if (count > most) {
            most = count;
            column = x;
        }
    }
    MarkColumn result;
    int run = 0;
    // Goes one row past the bottom so that a dot touching the edge is closed too. With nine rows,
    // marks at 1-2, 4-5 and 7-8 end at rows 3, 6 and 9, which gives three runs with a longest of
    // 2.
    for (int y = 0; column >= 0 && y <= picture.height(); ++y) {
        if (y < picture.height() && stands(column, y)) {
            ++run;
            continue;
        }
        if (run > 0) {
            ++result.runs;
            result.longestRun = std::max(result.longestRun, run);
        }
        run = 0;
    }
    return result;
}

} // namespace

// Without a tray the "more" menu is the only way to Quit: in either header its three dots stand
// out from the header at 3:1 or more, and grow with the desktop's font.
TEST_F(InboxViewTest, TheMoreButtonsDotsReadOnTheHeaderAtAnyFontSize) {
    applyBriskletStyle(*qApp);
    for (const int desktopPixels : {13, 21}) {
        // Set before the window is built and kept in scope for both headers, so everything
        // measured below uses this font size.
        const DesktopFont desktop(desktopPixels);
        InboxView &view = openInbox(1300);
        for (const bool narrow : {false, true}) {
            SCOPED_TRACE(testing::Message() << desktopPixels << " px, " << (narrow ? "narrow" : "regular"));
            // The window's own minimum width is the narrowest a user can make it; the next line
            // confirms that it has the narrow header.
            resize(narrow ? controller->window()->minimumWidth() : 1300);
            ASSERT_EQ(view.showsNarrowHeader(), narrow);
            // Both headers may hold such a button, so the visible one is taken.
            QToolButton *more = nullptr;
            for (QToolButton *button : view.findChildren<QToolButton *>()) {
                if (button->isVisible() && button->accessibleName() == QStringLiteral("More")) {
                    more = button;
                }
            }
            ASSERT_NE(more, nullptr);
            const QImage picture = more->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The dots are measured against the window colour of the button's parent, the surface
            // behind the button.
            const MarkColumn dots =
                markColumn(picture, more->parentWidget()->palette().color(QPalette::Window));
            // Three runs mean that the dots are separate: merged dots would give fewer, faint ones
            // none.
            EXPECT_EQ(dots.runs, 3);
            // As large as a full stop of the texts around it.
            EXPECT_GE(dots.longestRun, QFontMetricsF(briskletFont(BriskletTextStyle::body)).xHeight() / 3);
        }
    }
}

// Lets an autosave fall due while another idea is being delivered, and checks that the user is
// told and sees the stored text again.
TEST_F(InboxViewTest, AnEditCaughtByADeliveryIsRevertedWithAMessage) {
    listTasks({task("target-task", "Target")});
    const QUuid other = saveIdea("goes to Codex", std::nullopt, QStringLiteral("target-task"));
    const QUuid edited = saveIdea("being edited");
    InboxView &view = openInbox();
    view.state().setSelectedCaptureID(edited);
    CaptureDetailView *detail = view.detailView();
    ASSERT_NE(detail, nullptr);
    // Short enough to fall due during the delivery, which stays open until the bridge completes
    // it.
    detail->setAutosaveDelay(60ms);
    detail->editor()->moveCursor(QTextCursor::End);
    detail->editor()->insertPlainText(QStringLiteral(" and more"));
    // A delivery starts during the wait; the save still runs and the store refuses it.
    view.state().queueCapture(other);
    ASSERT_TRUE(store->isQueueing());
    EXPECT_TRUE(detail->editor()->isReadOnly());
    // The editor going back to the stored text is the sign that the save ran and was refused.
    ASSERT_TRUE(waitUntil([&] { return detail->editedText() == "being edited"; }));
    EXPECT_EQ(captureWithID(edited)->text, "being edited");
    EXPECT_TRUE(view.bannerText().contains("not saved")) << view.bannerText().toStdString();
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    // The end of the delivery must unlock the editor that was already open, without selecting the
    // idea again.
    EXPECT_FALSE(detail->editor()->isReadOnly());
}

TEST_F(InboxViewTest, TitlesAndIdeasThatLookLikeMarkupAreShownAsWritten) {
    // Holds both an ampersand, which menus treat specially, and a tag, which labels may take for
    // rich text.
    const QString title = QStringLiteral("Auth & <b>login</b>");
    listTasks({task("task-a", title)});
    const QUuid id = saveIdea("fix the <div> spacing", QStringLiteral("task-a"));
    settings.defaults().setValue(InboxLayouts::preferenceKey, QStringLiteral("sidebar"));
    InboxView &view = openInbox();

    // A menu entry reads "&" as an accelerator mark unless it is doubled: what it shows is iconText().
    std::unique_ptr<QMenu> filter(view.buildFilterMenu(nullptr));
    bool entryFound = false;
    for (QAction *action : filter->actions()) {
        // The entry goes on after the title, so the title and a space are matched as its
        // beginning.
        entryFound = entryFound || action->iconText().startsWith(title + QStringLiteral(" "));
    }
    EXPECT_TRUE(entryFound);

    // Labels guess markup from the text; these hold the user's words and must not.
    bool sidebarRowFound = false;
    for (QPushButton *row : view.sidebarRows()) {
        for (const QLabel *label : row->findChildren<QLabel *>()) {
            if (label->text() == title) {
                sidebarRowFound = true;
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
    }
    // Without this the check of the text format would pass unnoticed if no label carried the
    // title.
    EXPECT_TRUE(sidebarRowFound);
    view.state().setSelectedCaptureID(id);
    processPostedEvents();
    ASSERT_NE(view.detailView(), nullptr);
    // The detail title is checked by format alone; the idea's own text has a "<div>" that must not
    // be read as markup.
    EXPECT_EQ(view.detailView()->titleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(InboxViewTest, OpeningTheMoreMenuAgainAndAgainKeepsOneSetOfEntries) {
    InboxView &view = openInbox();
    QToolButton *more = nullptr;
    for (QToolButton *button : view.findChildren<QToolButton *>()) {
        if (button->isVisible() && button->accessibleName() == QStringLiteral("More")) {
            more = button;
        }
    }
    ASSERT_NE(more, nullptr);
    // Sends the signal an opening would send, five times, without putting the menu on screen.
    for (int opening = 0; opening < 5; ++opening) {
        Q_EMIT more->menu()->aboutToShow();
    }
    // Counts child menus rather than entries: a submenu left from an earlier opening could still
    // be a child after its entry had gone.
    EXPECT_EQ(more->menu()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(actionTexts(more->menu()).first(), QStringLiteral("Refresh"));
}

// The status line's focus ring goes round its dot and text, not round the free part of the
// header's row beside them, also once the layout menu has changed the layout.
TEST_F(InboxViewTest, TheStatusLinesFocusRingHugsItsTextAfterTheLayoutMenu) {
    saveIdea("one");
    InboxView &view = openInbox();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    QToolButton *picker = nullptr;
    for (QToolButton *button : view.findChildren<QToolButton *>()) {
        if (button->isVisible() && button->toolTip() == QStringLiteral("Inbox layout")) {
            picker = button;
        }
    }
    ASSERT_NE(picker, nullptr);
    // Puts the keyboard at the picker, which is where the step back to the status line starts
    // from.
    picker->setFocus(Qt::TabFocusReason);
    // Picks the last layout once the menu is open; the click returns when it closes.
    bool picked = false;
    // The open menu holds up click(), but the timer still fires in the menu's event loop and picks
    // the entry from there.
    QTimer pick;
    pick.setInterval(10);
    QObject::connect(&pick, &QTimer::timeout, [&] {
        // Until the menu is up there is nothing to pick, so the timer just tries again 10 ms
        // later.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            menu && menu->isVisible()) {
            // Stopped before the key is sent, so it cannot fire again while the menu closes.
            pick.stop();
            menu->setActiveAction(menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Return);
            picked = true;
        }
    });
    pick.start();
    picker->click();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(settings.defaults().string(InboxLayouts::preferenceKey), "sidebar");

    // One step back from the focused widget must reach the status line, so the focus has to be at
    // the picker again after the menu closed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(processPostedEvents());
    QWidget *status = QApplication::focusWidget();
    ASSERT_NE(status, nullptr);
    // Confirms that the step landed on the status line, whose accessible name is the text it
    // shows.
    ASSERT_EQ(status->accessibleName(), view.statusTextLabel()->text());
    const auto *ring = view.findChild<QWidget *>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(ring->isVisible());
    // Ring and text have different parents, so both rectangles are mapped into the view before
    // they are compared.
    const QRect ringRect(ring->mapTo(&view, QPoint(0, 0)), ring->size());
    const QLabel *text = view.statusTextLabel();
    // Takes the size hint, not the label's size, because a label can be stretched along the row.
    // For a text 100 wide starting at 20, right() is 119 and the ring may reach 123 at most.
    const QRect textRect(text->mapTo(&view, QPoint(0, 0)), text->sizeHint());
    EXPECT_TRUE(ringRect.contains(textRect));
    // The ring reaches a few pixels past the text, not on along the row.
    EXPECT_LE(ringRect.right(), textRect.right() + 4)
        << ringRect.width() << " wide round a text " << textRect.width() << " wide";
}
