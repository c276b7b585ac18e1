#include "inbox_fixture.h"
#include "support/qt_printers.h"

#include "design/brisklet_style.h"
#include "inbox/capture_detail_view.h"
#include "inbox/capture_list_model.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_view.h"
#include "shell/window_controllers.h"
#include "store/queue_delivery_outcome.h"
#include "sync/shared_idea.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>

namespace {

std::string focusName() {
    const QWidget *focused = QApplication::focusWidget();
    return focused ? std::string(focused->metaObject()->className()) + " " +
                         focused->accessibleName().toStdString()
                   : "nothing";
}

// Sends a key to whatever has the focus, as typing does.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no focus for " << QKeySequence(key).toString().toStdString();
    QTest::keyClick(focused, key, modifiers);
    ASSERT_TRUE(processPostedEvents());
}

} // namespace

// Three saved ideas, listed newest first: third, second, first.
class InboxKeys : public InboxFixture {
protected:
    void SetUp() override {
        InboxFixture::SetUp();
        applyBriskletStyle(*qApp);
        listTasks({task(QStringLiteral("target-task"), QStringLiteral("Target"))});
        for (const char *text : {"first", "second", "third"}) {
            ids.append(saveIdea(QString::fromLatin1(text), std::nullopt, QStringLiteral("target-task")));
        }
    }

    void TearDown() override {
        controller.reset();
        InboxFixture::TearDown();
    }

    InboxView &openInbox(int width) {
        controller = std::make_unique<InboxWindowController>(InboxView::factory(*store, services()));
        controller->window()->resize(width, 680);
        controller->showWindow();
        EXPECT_TRUE(processPostedEvents());
        controller->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(controller->window()));
        return view();
    }

    void resize(int width) {
        controller->window()->resize(width, 680);
        ASSERT_TRUE(processPostedEvents());
    }

    InboxView &view() const { return *qobject_cast<InboxView *>(controller->window()->rootView()); }
    QListView *list() const { return view().captureList()->listView(); }
    // The row the list shows selected (in the compact list, marked), if any.
    std::optional<QUuid> listed() const { return view().captureList()->selection(); }
    // The idea the state has selected, shown in the detail pane.
    std::optional<QUuid> opened() const { return view().state().selectedCaptureID(); }
    // Gives the list the focus as Tab does.
    void tabIntoList() {
        list()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list()->hasFocus());
    }
    void openBySelection(const QUuid &id) {
        view().state().setSelectedCaptureID(id);
        ASSERT_TRUE(processPostedEvents());
        ASSERT_NE(view().detailView(), nullptr);
    }

    QUuid first() const { return ids.at(0); }
    QUuid second() const { return ids.at(1); }
    QUuid third() const { return ids.at(2); }

    QList<QUuid> ids;
    std::unique_ptr<InboxWindowController> controller;
};

// A list focused from the keyboard marks its top row without choosing it: the first Up or
// Down chooses that top row, also in a list of one row.
TEST_F(InboxKeys, TheFirstUpOrDownChoosesTheTopRow) {
    const struct {
        const char *name;
        Qt::Key key;
        bool oneRow;
    } cases[] = {
        {"down", Qt::Key_Down, false},
        {"up", Qt::Key_Up, false},
        {"down in a list of one", Qt::Key_Down, true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        InboxView &view = openInbox(1040);
        if (test.oneRow) {
            view.searchField()->setText(QStringLiteral("second"));
            ASSERT_EQ(view.captureList()->model()->rowCount(), 1);
        }
        const QUuid top = test.oneRow ? second() : third();
        tabIntoList();
        press(test.key);
        EXPECT_EQ(opened(), top);
        ASSERT_NE(view.detailView(), nullptr);
        EXPECT_EQ(view.detailView()->capture().id, top);
        ASSERT_TRUE(list()->hasFocus()) << focusName();
        if (!test.oneRow) {
            press(Qt::Key_Down);
            EXPECT_EQ(opened(), second());
        }
        controller.reset();
    }
}

// In the compact width the keys move the mark through the list, which stays on screen; Return
// or Enter opens the marked idea and its text takes the focus, and Escape comes back to it.
TEST_F(InboxKeys, CompactListMarksWithKeysOpensWithReturnAndEscapeGoesBack) {
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    runTask(store->queue(third()));
    ASSERT_EQ(captureWithID(third())->status, CaptureStatus::queued);
    InboxView &view = openInbox(700);
    view.state().backToList();
    ASSERT_TRUE(processPostedEvents());
    ASSERT_EQ(view.bodyKind(), InboxBodyKind::compact);
    ASSERT_EQ(view.captureList()->model()->rowOf(third()), 0);

    tabIntoList();
    press(Qt::Key_Down);
    EXPECT_EQ(listed(), third());
    EXPECT_EQ(opened(), std::nullopt);
    EXPECT_TRUE(view.listPane()->isVisible());
    ASSERT_TRUE(list()->hasFocus()) << focusName();

    // An idea arriving meanwhile leaves the mark where it was.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(store
                    ->applySharedIdeas(
                        {SharedIdea{QUuid::createUuid(), QStringLiteral("from the phone"), now, now, false}})
                    .has_value());
    ASSERT_TRUE(processPostedEvents());
    ASSERT_EQ(view.captureList()->model()->rowCount(), 4);
    EXPECT_EQ(listed(), third());

    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QUuid opens;
    } openings[] = {
        // A queued idea's text is only read, and still takes the focus.
        {"Return on a queued idea", Qt::Key_Return, Qt::NoModifier, third()},
        {"Enter on an idea being edited", Qt::Key_Enter, Qt::KeypadModifier, second()},
    };
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.name);
        press(opening.key, opening.modifiers);
        EXPECT_EQ(opened(), opening.opens);
        EXPECT_FALSE(view.listPane()->isVisible());
        ASSERT_NE(view.detailView(), nullptr);
        EXPECT_EQ(view.detailView()->capture().id, opening.opens);
        // Keys go on to where the focus is: a stray focus would press other controls.
        ASSERT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();

        press(Qt::Key_Escape);
        EXPECT_EQ(opened(), std::nullopt);
        EXPECT_TRUE(view.listPane()->isVisible());
        ASSERT_TRUE(list()->hasFocus()) << focusName();
        EXPECT_EQ(listed(), opening.opens);
        press(Qt::Key_Down);
        EXPECT_EQ(opened(), std::nullopt);
    }
    EXPECT_EQ(listed(), first());
}

struct ActionCase {
    const char *name;
    int width;
    Qt::Key key;
    QAbstractButton *(*button)(InboxView &view);
    // Whether the list still shows the idea selected afterwards (not when it left the list).
    bool stillSelected;
    bool queues;
    // The idea Down goes to next: first, or third where queueing took the idea to the top.
    int next;
};

class InboxActionKeys : public InboxKeys, public testing::WithParamInterface<ActionCase> {};

// An action pressed on the selected idea from the keyboard leaves the focus in the list, on
// the row now selected, where Down goes on to the next idea.
TEST_P(InboxActionKeys, LeaveTheFocusInTheList) {
    const ActionCase &test = GetParam();
    InboxView &view = openInbox(test.width);
    openBySelection(second());
    QAbstractButton *button = test.button(view);
    ASSERT_TRUE(button->isVisible());
    button->setFocus(Qt::TabFocusReason);
    press(test.key);
    if (test.queues) {
        ASSERT_TRUE(store->isQueueing());
        EXPECT_TRUE(list()->hasFocus()) << "while queueing: " << focusName();
        bridge->completeQueue(QueueDeliveryOutcome::queued(0));
        ASSERT_TRUE(waitUntil([&] { return !store->isQueueing(); }));
        ASSERT_TRUE(processPostedEvents());
        EXPECT_EQ(captureWithID(second())->status, CaptureStatus::queued);
    }
    ASSERT_TRUE(list()->hasFocus()) << focusName();
    EXPECT_EQ(listed(), test.stillSelected ? std::optional(second()) : std::nullopt);
    press(Qt::Key_Down);
    EXPECT_EQ(listed(), ids.at(test.next));
    EXPECT_TRUE(list()->hasFocus()) << focusName();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, InboxActionKeys,
    testing::Values(
        ActionCase{"QueueInCodex", 1040, Qt::Key_Return,
                   [](InboxView &v) -> QAbstractButton * { return v.detailView()->queueButton(); }, true,
                   true, 2},
        ActionCase{"Archive", 1040, Qt::Key_Return,
                   [](InboxView &v) -> QAbstractButton * { return v.detailView()->archiveButton(); }, false,
                   false, 0},
        ActionCase{"ArchiveInTheCompactWidth", 700, Qt::Key_Space,
                   [](InboxView &v) -> QAbstractButton * { return v.detailView()->archiveButton(); }, false,
                   false, 0},
        ActionCase{"BackInTheCompactWidth", 700, Qt::Key_Return,
                   [](InboxView &v) -> QAbstractButton * { return v.backButton(); }, true, false, 0}),
    [](const testing::TestParamInfo<ActionCase> &info) { return std::string(info.param.name); });

// Widening out of the compact width keeps the focus on the list and its row, or in the text
// of the idea open.
TEST_F(InboxKeys, WideningOutOfTheCompactWidthKeepsTheFocusInPlace) {
    InboxView &view = openInbox(700);
    view.state().backToList();
    ASSERT_TRUE(processPostedEvents());

    // A row marked in the compact list is the one opened beside the list.
    tabIntoList();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(listed(), second());
    resize(1040);
    ASSERT_EQ(view.bodyKind(), InboxBodyKind::regular);
    EXPECT_TRUE(list()->hasFocus()) << focusName();
    EXPECT_EQ(opened(), second());
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->capture().id, second());

    // From the compact back button: to the list, on the open idea's row.
    resize(700);
    ASSERT_TRUE(view.backButton()->isVisible());
    view.backButton()->setFocus(Qt::TabFocusReason);
    resize(1040);
    EXPECT_TRUE(list()->hasFocus()) << focusName();
    EXPECT_EQ(listed(), second());

    // From the idea's text: it keeps the focus.
    resize(700);
    view.detailView()->editor()->setFocus(Qt::TabFocusReason);
    resize(1040);
    ASSERT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();

    // Escape goes back only where the idea covers the list.
    press(Qt::Key_Escape);
    EXPECT_EQ(opened(), second());
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_TRUE(view.detailView()->editor()->hasFocus()) << focusName();
}
