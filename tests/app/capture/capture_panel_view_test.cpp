/*
 * Checks the capture panel's view in both directions: store changes must show in its widgets, and
 * keys, clicks and menu entries must reach the store, the bridge or the callbacks. Widgets are
 * found by object name. The fake bridge holds a listing or delivery until the test completes it,
 * so the state in between can be asserted without timing. Tests that need the window's behaviour
 * go through the controller, while those about colours and shortcut callbacks build the view
 * directly over the store.
 */
#include "capture_panel_fixture.h"

#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"

#include "capture/capture_templates.h"
#include "capture/panel_placement.h"
#include "support/focus_ring_check.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {

// One store state and the footer it must produce. `draft`, `target` and `queueing` are the input;
// `copy`, `save` and `queue` say which buttons are enabled. `status` is UTF-8, because of the
// middle dot, and has to be converted with fromUtf8().
struct FooterCase {
    const char *name;
    QString draft;
    // `unavailable` is a task that an earlier listing had and the latest one no longer has.
    enum class Target { none, available, unavailable } target;
    bool queueing;
    bool copy;
    bool save;
    bool queue;
    const char *status;
};

} // namespace

TEST_F(CapturePanelTest, FooterAndStatusFollowTheStoreState) {
    using Target = FooterCase::Target;
    // Copy and Save need text that is not blank; Queue also needs an available target. A running
    // delivery turns Save and Queue off but leaves Copy on. The session count includes the cached
    // task that is gone, so it is 2 whichever target is chosen.
    const FooterCase cases[] = {
        {"empty", QString(), Target::available, false, false, false, false, "Codex · 2 sessions"},
        {"white space only", QStringLiteral("  \n "), Target::available, false, false, false, false,
         "Codex · 2 sessions"},
        {"text and target", QStringLiteral("idea"), Target::available, false, true, true, true,
         "Codex · 2 sessions"},
        {"no target", QStringLiteral("idea"), Target::none, false, true, true, false, "Codex · 2 sessions"},
        {"unavailable target", QStringLiteral("idea"), Target::unavailable, false, true, true, false,
         "Codex · 2 sessions"},
        {"queueing", QStringLiteral("idea"), Target::available, true, true, false, false, "Delivering"},
    };
    // Leaves task A available and task B cached but gone, the two kinds of target the table
    // chooses between.
    cacheTwoTasksOneGone();
    auto controller = makeController();
    CapturePanelView *view = controller->view();

    for (const FooterCase &c : cases) {
        SCOPED_TRACE(c.name);
        store->setTarget(c.target == Target::none        ? std::nullopt
                         : c.target == Target::available ? std::optional<QString>(taskA)
                                                         : std::optional<QString>(taskB));
        store->setDraftText(c.draft);
        if (c.queueing) {
            // The returned task leaves scope with this block, but the delivery goes on: the checks
            // below read the widgets while the bridge still holds it.
            auto delivery = store->queueCurrent(); // waits in the fake bridge
            ASSERT_TRUE(store->isQueueing());
        }
        EXPECT_EQ(part<QToolButton>(view, "captureCopy")->isEnabled(), c.copy);
        EXPECT_EQ(part<QPushButton>(view, "captureSave")->isEnabled(), c.save);
        EXPECT_EQ(part<QPushButton>(view, "captureQueue")->isEnabled(), c.queue);
        EXPECT_EQ(part<QLabel>(view, "captureStatusText")->text(), QString::fromUtf8(c.status));
        // The panel is not shown in this test, so isVisible() would be false for its children;
        // isVisibleTo() asks whether they would appear if the view did.
        EXPECT_EQ(part<QProgressBar>(view, "captureQueueProgress")->isVisibleTo(view), c.queueing);
        // The button gives up its label for as long as the progress bar shows.
        EXPECT_EQ(part<QPushButton>(view, "captureQueue")->text().isEmpty(), c.queueing);
        EXPECT_EQ(part<ThreadContextPicker>(view, "captureSourcePicker")->isEnabled(), !c.queueing);
        EXPECT_EQ(part<ThreadContextPicker>(view, "captureTargetPicker")->isEnabled(), !c.queueing);
        EXPECT_EQ(part<QToolButton>(view, "captureRefresh")->isEnabled(), !c.queueing);
        EXPECT_EQ(view->editor()->isReadOnly(), c.queueing);
        // The editor holds the draft exactly, white space included, even where the buttons treat
        // it as blank.
        EXPECT_EQ(view->editor()->toPlainText(), c.draft);
        if (c.queueing) {
            // Ends the held delivery before the test goes on, and shows that the store leaves the
            // queueing state at once, without a wait.
            bridge->completeQueue(QueueDeliveryOutcome::queued(0));
            EXPECT_FALSE(store->isQueueing());
        }
    }
}

TEST_F(CapturePanelTest, StatusShowsLoadingWhileTheTaskListIsRead) {
    auto controller = makeController();
    CapturePanelView *view = controller->view();
    // Zero takes the plural; the listing of one task below takes the singular.
    EXPECT_EQ(part<QLabel>(view, "captureStatusText")->text(), QStringLiteral("Codex · 0 sessions"));
    auto refresh = store->refreshThreads(); // the fake bridge holds the listing
    EXPECT_EQ(part<QLabel>(view, "captureStatusText")->text(), QString::fromUtf8("Loading Codex tasks…"));
    EXPECT_TRUE(part<QProgressBar>(view, "captureRefreshProgress")->isVisibleTo(view));
    EXPECT_FALSE(part<QToolButton>(view, "captureRefresh")->isVisibleTo(view));
    // Completing the listing updates the label within this call, so the next lines need no wait.
    bridge->completeListThreads(QList<WorkContextItem>{task(taskA, QStringLiteral("One"))});
    EXPECT_EQ(part<QLabel>(view, "captureStatusText")->text(), QStringLiteral("Codex · 1 session"));
    EXPECT_TRUE(part<QToolButton>(view, "captureRefresh")->isVisibleTo(view));
}

TEST_F(CapturePanelTest, NotificationReplacesTheHintWithTheSameLookForEveryKind) {
    auto controller = makeController();
    CapturePanelView *view = controller->view();
    EXPECT_TRUE(part<QLabel>(view, "captureHint")->isVisibleTo(view));
    EXPECT_EQ(part<QLabel>(view, "captureHint")->text(),
              QString::fromUtf8("Ctrl+↩ Save · Ctrl+Alt+↩ Queue · Ctrl+N New"));

    for (WrenNotificationKind kind : {WrenNotificationKind::success, WrenNotificationKind::error}) {
        // The store keeps the message in Chinese and the label shows its English translation. Hint
        // and message exclude each other: setting a notification swaps them, and clearing it swaps
        // them back.
        store->setNotification(WrenNotification::make(kind, QStringLiteral("请先输入想法。")));
        EXPECT_FALSE(part<QLabel>(view, "captureHint")->isVisibleTo(view));
        EXPECT_TRUE(part<QLabel>(view, "captureMessage")->isVisibleTo(view));
        EXPECT_EQ(part<QLabel>(view, "captureMessage")->text(), QStringLiteral("Enter an idea first."));
    }
    store->setNotification(std::nullopt);
    EXPECT_TRUE(part<QLabel>(view, "captureHint")->isVisibleTo(view));
    EXPECT_FALSE(part<QLabel>(view, "captureMessage")->isVisibleTo(view));
}

TEST_F(CapturePanelTest, CtrlReturnSavesOnceAndHidesWhileBlankTextStaysOpen) {
    auto controller = makeController();
    controller->show();
    NativeTextEditor *editor = controller->view()->editor();
    editor->setFocus();

    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier); // blank: nothing saved, stays open
    EXPECT_TRUE(store->captures().isEmpty());
    EXPECT_TRUE(controller->window()->isVisible());

    QTest::keyClicks(editor, QStringLiteral("ship the fix"));
    // Typed text is in the store as soon as the keys are handled, so saving right after typing
    // cannot miss the last characters.
    EXPECT_EQ(store->draftText(), QStringLiteral("ship the fix"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);

    // Counts only saved captures, so that one press saving twice would give 2 here.
    int saved = 0;
    for (const CaptureItem &item : store->captures()) {
        if (item.status == CaptureStatus::saved) {
            ++saved;
            EXPECT_EQ(item.text, QStringLiteral("ship the fix"));
        }
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(store->draftText(), QString());
    // Compared in the stored Chinese form; translation happens only for display.
    EXPECT_EQ(store->notification()->message, QStringLiteral("想法已保存到本地。"));
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
}

TEST_F(CapturePanelTest, QueueSendsTheDraftToTheChosenTargetAndKeepsThePanelOpen) {
    refreshWith({task(taskA, QStringLiteral("First")), task(taskB, QStringLiteral("Second"))});
    auto controller = makeController();
    controller->show();
    CapturePanelView *view = controller->view();

    ThreadContextPicker *target = part<ThreadContextPicker>(view, "captureTargetPicker");
    QStringList entries;
    for (QAction *action : target->contextMenu()->actions()) {
        entries << action->text();
    }
    // Tasks come first in the menu, in listing order. An entry is title, directory and the part of
    // the id before its first hyphen, so 0199aaaa-0000-… shows as 0199aaaa. Two tasks with the
    // same title can still be told apart.
    EXPECT_EQ(entries.mid(0, 2),
              (QStringList{QString::fromUtf8("First — No project directory · 0199aaaa"),
                           QString::fromUtf8("Second — No project directory · 0199bbbb")}));
    target->contextMenu()->actions()[1]->trigger();
    EXPECT_EQ(store->targetThreadID(), taskB);
    EXPECT_EQ(target->selectionText(), QStringLiteral("Second"));

    store->setDraftText(QStringLiteral("  try the cache\n"));
    QTest::keyClick(view->editor(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(bridge->queueCalls().size(), 1);
    EXPECT_EQ(bridge->queueCalls()[0].threadId, taskB);
    // Trimmed before comparing, so the test accepts the message with or without the draft's outer
    // white space.
    EXPECT_EQ(bridge->queueCalls()[0].message.trimmed(), QStringLiteral("try the cache"));
    EXPECT_TRUE(store->isQueueing());
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_FALSE(store->isQueueing());
    EXPECT_TRUE(controller->window()->isVisible());
    // A panel that is fading out still counts as visible, so isVisible() alone would miss a hide
    // that had just begun. Hiding a shown panel raises the generation, and 1 is the value after
    // the single show().
    EXPECT_EQ(controller->presentationGeneration(), 1); // no hide happened
}

TEST_F(CapturePanelTest, TemplatesInsertTheirExactTextInTheInterfaceLanguage) {
    auto controller = makeController();
    QToolButton *templates = part<QToolButton>(controller->view(), "captureTemplates");
    const QList<QAction *> entries = templates->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Today's tasks / schedule"));

    // A blank draft counts as empty: the template replaces it instead of being added after the
    // white space.
    store->setDraftText(QStringLiteral(" \n"));
    entries[0]->trigger();
    EXPECT_EQ(store->draftText(), captureTemplates()[0].english);
    EXPECT_EQ(controller->view()->editor()->toPlainText(), captureTemplates()[0].english);

    store->setDraftText(QStringLiteral("note"));
    // The menu entries were fetched before this change, yet the next trigger inserts the Mandarin
    // text, so the language has to be read when an entry is triggered. Text already in the draft
    // stays, with one blank line before the template.
    settings.defaults().setValue(QStringLiteral("Quenby.interfaceLanguage"), QStringLiteral("zh-Hans"));
    entries[2]->trigger();
    EXPECT_EQ(store->draftText(), QStringLiteral("note\n\n") + captureTemplates()[2].mandarin);
}

TEST_F(CapturePanelTest, CopyPublishesTheOutcomeOfCopyingTheUntrimmedDraft) {
    auto controller = makeController();
    QStringList copied;
    // Stands in for the real copy-and-open step and records what it is given. It finishes without
    // suspending, so both the copied text and the resulting message can be checked straight after
    // the click.
    controller->view()->setCopyAndOpen([&copied](QString text) -> QCoro::Task<WrenNotification> {
        copied << text;
        co_return WrenNotification::make(WrenNotificationKind::warning,
                                         QStringLiteral("内容已复制，但无法打开 Codex。"));
    });
    store->setDraftText(QStringLiteral("\n keep spaces \n"));
    QTest::mouseClick(part<QToolButton>(controller->view(), "captureCopy"), Qt::LeftButton);
    // The outer line breaks and spaces must survive: blankness only decides whether the button is
    // enabled, not what is copied.
    EXPECT_EQ(copied, QStringList{QStringLiteral("\n keep spaces \n")});
    EXPECT_EQ(part<QLabel>(controller->view(), "captureMessage")->text(),
              QStringLiteral("Copied, but could not open Codex."));
}

TEST_F(CapturePanelTest, HeaderControlsReachTheStore) {
    refreshWith({task(taskA, QStringLiteral("First")), task(taskB, QStringLiteral("Second"))});
    auto controller = makeController();
    CapturePanelView *view = controller->view();

    // Setting up the tasks has already used a listing, so the click is measured against this
    // count.
    const int listings = bridge->listThreadsCallCount();
    QTest::mouseClick(part<QToolButton>(view, "captureRefresh"), Qt::LeftButton);
    EXPECT_EQ(bridge->listThreadsCallCount(), listings + 1);
    EXPECT_TRUE(store->isLoadingContexts());
    // refreshWith() switched the bridge's immediate answer off again, so the clicked refresh stays
    // open until this call. The same two tasks are returned to keep the order known for pinning.
    bridge->completeListThreads(
        QList<WorkContextItem>{task(taskA, QStringLiteral("First")), task(taskB, QStringLiteral("Second"))});

    // Pinning Second from the source picker's submenu moves it to the top of both lists.
    ThreadContextPicker *source = part<ThreadContextPicker>(view, "captureSourcePicker");
    QMenu *pins = source->contextMenu()->findChild<QMenu *>(QStringLiteral("pickerPinMenu"));
    ASSERT_NE(pins, nullptr);
    pins->actions()[1]->trigger();
    ASSERT_FALSE(store->contexts().isEmpty());
    EXPECT_EQ(store->contexts()[0].id, taskB);
    EXPECT_TRUE(store->contexts()[0].isPinned);
    // The target picker's menu is fetched only after the pin, and it follows although the pin was
    // made in the source picker, because both take their order from the store.
    EXPECT_EQ(part<ThreadContextPicker>(view, "captureTargetPicker")->contextMenu()->actions()[0]->text(),
              QString::fromUtf8("Second — No project directory · 0199bbbb"));

    // Ctrl+N keeps the typed idea as a saved capture and starts an empty composer.
    controller->show();
    QTest::keyClicks(view->editor(), QStringLiteral("first idea"));
    QTest::keyClick(view->editor(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(store->draftText(), QString());
    ASSERT_FALSE(store->captures().isEmpty());
    EXPECT_EQ(store->captures()[0].text, QStringLiteral("first idea"));
    EXPECT_EQ(store->captures()[0].status, CaptureStatus::saved);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(CapturePanelTest, SecondaryAndTertiaryTextsTakeTheirOwnTokenColours) {
    applyBriskletStyle(*qApp);
    // Set before the view is built, so the view has to pick up a notification that is already
    // there.
    store->setNotification(WrenNotification::make(WrenNotificationKind::success, QStringLiteral("x")));
    CapturePanelView view(*store, {});
    const QColor secondary = colorFromHex(BriskletTokens::airyDark.textSecondary);
    const QColor tertiary = colorFromHex(BriskletTokens::airyDark.textTertiary);
    // With equal colours the checks below could not tell a label using the wrong token.
    ASSERT_NE(secondary, tertiary);
    const std::pair<const char *, QColor> cases[] = {
        {"captureBreadcrumbInbox", secondary},
        {"captureStatusText", secondary},
        {"captureMessage", secondary},
        {"captureHint", tertiary},
    };
    for (const auto &[name, colour] : cases) {
        QWidget *label = part<QWidget>(&view, name);
        // Read through the role the widget paints its text with, so the check holds whichever
        // palette role carries the colour.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), colour) << name;
    }
    ThreadContextPicker picker(QStringLiteral("Source"));
    const auto labels = picker.findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), QStringLiteral("Source"));
    EXPECT_EQ(labels.first()->palette().color(labels.first()->foregroundRole()), secondary);
}

TEST_F(CapturePanelTest, EachShortcutPressRunsItsCallbackOnce) {
    refreshWith({task(taskA, QStringLiteral("First"))});
    store->setTarget(taskA);
    int saves = 0;
    int queues = 0;
    // Callbacks that neither clear the draft nor queue, so a second run of one press would show.
    CapturePanelView view(*store, {.onSave = [&] { ++saves; },
                                   .onQueue = [&] { ++queues; },
                                   .onNewCapture = {},
                                   .onOpenInbox = {},
                                   .onClose = {}});
    view.show();
    view.activateWindow();
    // Shortcuts answer only in the active window, so key presses before this point could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.editor()->setFocus();
    // Save needs text, and Queue needs text and the target set above; a disabled button would
    // ignore its shortcut and hide a double run.
    QTest::keyClicks(view.editor(), QStringLiteral("idea"));
    auto *save = part<QPushButton>(&view, "captureSave");
    auto *queue = part<QPushButton>(&view, "captureQueue");
    ASSERT_TRUE(save->isEnabled());
    ASSERT_TRUE(queue->isEnabled());
    // A shortcut presses its button and clicks it a moment later: once neither is held
    // down, every click that the presses started has happened.
    const auto clicksDone = [&] {
        return waitUntil([&] { return !save->isDown() && !queue->isDown(); }) && processPostedEvents();
    };

    // The editor has the focus: its own keys and the footer buttons' shortcuts both match.
    QTest::keyClick(view.editor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(view.editor(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    // Settles before counting, because a second click from the same press would arrive late and be
    // missed.
    ASSERT_TRUE(clicksDone());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(queues, 1);

    // Another control has the focus: the footer buttons' shortcuts answer, once each.
    QWidget *picker = part<QWidget>(&view, "captureSourcePicker");
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return saves == 2; }));
    QTest::keyClick(picker, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return queues == 2; }));
    // The waits above end as soon as a count reaches 2; this one gives a surplus click time to
    // raise it to 3.
    ASSERT_TRUE(clicksDone());
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(queues, 2);
    // The callbacks leave the draft alone, so an unchanged text also shows that no Return press
    // put a line break into the editor.
    EXPECT_EQ(store->draftText(), QStringLiteral("idea"));
}

TEST_F(CapturePanelTest, EveryFocusableControlIsRingedInsideThePanelsFixedSize) {
    refreshWith({task(taskA, QStringLiteral("First"))});
    reduceMotion = true;
    auto controller = makeController();
    ASSERT_TRUE(showSettled(*controller));
    CapturePanelView *view = controller->view();
    QWidget *source = part(view, "captureSourcePicker");
    QWidget *target = part(view, "captureTargetPicker");
    QWidget *editor = view->editor();
    expectRingedWhileFocused(view, {
                                       {"source task picker", source, source, editor},
                                       {"target task picker", target, target, editor},
                                       {"editor", editor, editor, source},
                                   });
    // Focus rings must fit in the space already there: giving a control the focus may not make the
    // panel grow.
    EXPECT_EQ(view->size(), capturePanelSize());
}

// Queueing disables the task pickers; a picker that had the focus must not leave it nowhere.
TEST_F(CapturePanelTest, QueueingFromAFocusedPickerLeavesTheFocusInTheEditor) {
    refreshWith({task(taskA, QStringLiteral("First"))});
    store->setTarget(taskA);
    reduceMotion = true;
    auto controller = makeController();
    ASSERT_TRUE(showSettled(*controller));
    CapturePanelView *view = controller->view();
    auto *target = part(view, "captureTargetPicker");
    // Focus arrives as it would from the Tab key, and the check after it makes sure the picker
    // really had it to lose.
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(target->hasFocus());

    store->setDraftText(QStringLiteral("send this"));
    QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    // The shortcut clicks the Queue button a moment after the key press, so the start of the
    // delivery has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return store->isQueueing(); }));
    EXPECT_FALSE(target->isEnabled());
    // The editor is read-only during a delivery but can still hold the focus, so typing can go on
    // as soon as the delivery ends.
    EXPECT_TRUE(view->editor()->hasFocus());
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    ASSERT_FALSE(store->isQueueing());
    ASSERT_TRUE(view->editor()->hasFocus());
    // Sent to whatever has the focus, not to the editor by name, so the text reaches the draft
    // only if the focus is right.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("next"));
    // Only the end is compared, so the test does not depend on whether the delivered text was
    // cleared from the draft.
    EXPECT_TRUE(store->draftText().endsWith(QStringLiteral("next"))) << store->draftText().toStdString();
}
