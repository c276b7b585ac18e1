#include "capture_panel_fixture.h"

#include "app/inbox/quiet_inbox_services.h"

#include "support/qt_printers.h"

#include "inbox/inbox_presentation.h"
#include "inbox/inbox_view.h"
#include "shell/window_controllers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

namespace {

QRect expectedFrame() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(available.x() + (available.width() - 520) / 2, available.y() + 72, 520, 280);
}

} // namespace

TEST_F(CapturePanelTest, ShowPlacesThePanelNearTheTopOfTheScreenAndFadesIn) {
    auto controller = makeController();
    QWidget *panel = controller->window();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));

    controller->show();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(controller->presentationGeneration(), 1);
    EXPECT_EQ(panel->geometry(), expectedFrame().adjusted(5, 3, -5, -3)); // starts slightly smaller
    EXPECT_LT(panel->windowOpacity(), 0.5);
    controller->show(); // a second press while it grows in lets it finish growing
    EXPECT_EQ(controller->presentationGeneration(), 2);
    EXPECT_TRUE(
        waitUntil([&] { return panel->windowOpacity() == 1.0 && panel->geometry() == expectedFrame(); }));
    EXPECT_TRUE(controller->hasDismissMonitor());
}

TEST_F(CapturePanelTest, ReduceMotionOpensAtTheFinalFrame) {
    reduceMotion = true;
    auto controller = makeController();
    controller->show();
    EXPECT_EQ(controller->window()->geometry(), expectedFrame());
    EXPECT_TRUE(controller->view()->reduceMotion()); // its message fade is the short one too
    EXPECT_TRUE(waitUntil([&] { return controller->window()->windowOpacity() == 1.0; }));

    // The setting is read again for each showing.
    controller->hide();
    ASSERT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
    reduceMotion = false;
    controller->show();
    EXPECT_FALSE(controller->view()->reduceMotion());
    EXPECT_EQ(controller->window()->geometry(), expectedFrame().adjusted(5, 3, -5, -3));
}

TEST_F(CapturePanelTest, ShowDuringAFadeOutKeepsThePanelWhereItIs) {
    auto controller = makeController();
    QWidget *panel = controller->window();
    controller->show();
    ASSERT_TRUE(waitUntil([&] { return panel->geometry() == expectedFrame(); }));
    panel->move(panel->pos() + QPoint(30, 40)); // the user dragged it
    const QRect dragged = panel->geometry();

    controller->hide();
    EXPECT_EQ(controller->presentationGeneration(), 2);
    controller->show(); // while the fade-out runs
    EXPECT_EQ(controller->presentationGeneration(), 3);
    EXPECT_EQ(panel->windowOpacity(), 1.0);
    ASSERT_TRUE(waitForAnimationsToEnd(*controller)); // the cancelled fade-out cannot order it out now
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(panel->geometry(), dragged);
}

TEST_F(CapturePanelTest, HideWritesTheDraftAndOnlyTheLastFadeOrdersOut) {
    auto controller = makeController();
    QWidget *panel = controller->window();

    // Hiding a hidden panel: the draft is written, nothing animates, the generation stays.
    store->setDraftText(QStringLiteral("half a thought"));
    controller->hide();
    EXPECT_EQ(controller->presentationGeneration(), 0);
    ASSERT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures()[0].status, CaptureStatus::draft);
    EXPECT_EQ(store->captures()[0].text, QStringLiteral("half a thought"));

    controller->show();
    controller->hide();
    controller->hide();
    EXPECT_EQ(controller->presentationGeneration(), 3);
    EXPECT_FALSE(controller->hasDismissMonitor());
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(panel->windowOpacity(), 1.0); // ready for the next show
}

TEST_F(CapturePanelTest, EscapeHidesThePanelAndKeepsTheDraft) {
    auto controller = makeController();
    controller->show();
    store->setDraftText(QStringLiteral("keep me"));

    QTest::keyClick(controller->window(), Qt::Key_Escape); // reaching the panel itself
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));

    controller->show();
    QTest::keyClick(controller->view()->editor(), Qt::Key_Escape); // the focused editor's own cancel
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
    EXPECT_EQ(store->draftText(), QStringLiteral("keep me"));
}

TEST_F(CapturePanelTest, AnotherApplicationTakingTheFocusHidesThePanelOnce) {
    auto controller = makeController();
    controller->show();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
    EXPECT_FALSE(controller->hasDismissMonitor());
    const qint64 generation = controller->presentationGeneration();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(processPostedEvents());                          // where a hide would have been scheduled
    EXPECT_EQ(controller->presentationGeneration(), generation); // nothing further happens
}

TEST_F(CapturePanelTest, PanelLaunchArgumentKeepsThePanelOpenWhateverIsClicked) {
    auto controller = makeController({QStringLiteral("pebblewright"), QStringLiteral("-panel")});
    controller->show();
    EXPECT_FALSE(controller->hasDismissMonitor());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // A hide would be scheduled for the next turn and then fade out.
    ASSERT_TRUE(processPostedEvents());
    ASSERT_TRUE(waitForAnimationsToEnd(*controller));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowOpacity(), 1.0);
}

TEST_F(CapturePanelTest, ShowPanelArgumentKeepsTheClickAwayDismissal) {
    auto controller = makeController({QStringLiteral("pebblewright"), QStringLiteral("--show-panel")});
    controller->show();
    EXPECT_TRUE(controller->hasDismissMonitor());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
}

TEST_F(CapturePanelTest, ReplacingTheControllerMidFadeLeavesNoPanelBehind) {
    auto controller = makeController();
    controller->show();
    QPointer<QWidget> oldPanel = controller->window();
    controller->hide(); // a language switch: hide, then replace at once
    ASSERT_TRUE(oldPanel->isVisible());
    controller = makeController();
    EXPECT_TRUE(oldPanel.isNull() || !oldPanel->isVisible());

    controller->show();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->windowOpacity() == 1.0; }));
    ASSERT_TRUE(waitForAnimationsToEnd(*controller));
    int visiblePanels = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("capturePanel") && window->isVisible()) {
            ++visiblePanels;
            EXPECT_EQ(window->windowOpacity(), 1.0);
        }
    }
    EXPECT_EQ(visiblePanels, 1);
}

TEST_F(CapturePanelTest, FloatingChangesOnlyWhenTheLevelDiffers) {
    auto controller = makeController();
    EXPECT_FALSE(controller->isFloating());
    controller->setFloating(true); // hidden: only the level changes
    EXPECT_TRUE(controller->isFloating());
    EXPECT_FALSE(controller->window()->isVisible());
    controller->setFloating(true);
    EXPECT_TRUE(controller->isFloating());
    controller->show();
    controller->setFloating(false);
    EXPECT_FALSE(controller->isFloating());
}

TEST_F(CapturePanelTest, OpenInboxAndCloseButtonsReachTheirCallbacks) {
    auto controller = makeController();
    controller->show();
    QTest::mouseClick(part<QToolButton>(controller->view(), "captureOpenInbox"), Qt::LeftButton);
    EXPECT_EQ(inboxRequests, 1);
    QTest::mouseClick(part<QToolButton>(controller->view(), "captureHide"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
}

TEST_F(CapturePanelTest, PanelHiddenWhileGrowingInComesBackAtFullSize) {
    auto controller = makeController();
    QWidget *panel = controller->window();
    controller->show();
    controller->hide(); // Escape before the fade-in finished
    controller->show(); // shown again while it fades out
    EXPECT_TRUE(waitUntil([&] { return panel->windowOpacity() == 1.0; }));
    ASSERT_TRUE(waitForAnimationsToEnd(*controller)); // past any growth that was still due
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), expectedFrame());
}

// The draft is one for the inbox's "New idea" composer and the panel. However the panel comes to
// open on a draft (for the first time, again after a save, or with its caret left at the start),
// what is typed in it goes on from the end of the draft, and saving keeps it as one idea.
TEST_F(CapturePanelTest, TypingInTheOpenedPanelGoesOnFromTheEndOfTheDraft) {
    const InboxServices services = quietInboxServices();
    InboxWindowController inbox(InboxView::factory(*store, services));
    QPlainTextEdit *composer = qobject_cast<InboxView *>(inbox.window()->rootView())->composerEditor();
    reduceMotion = true;
    auto controller = makeController();
    NativeTextEditor *editor = controller->view()->editor();

    const auto writeInTheInbox = [&](const QString &text) {
        inbox.presentation().compose();
        inbox.showWindow();
        QTest::keyClicks(composer, text);
        EXPECT_EQ(store->draftText(), text);
    };
    // As the hot key does; returns once the panel's editor has the keyboard focus.
    const auto openThePanel = [&] {
        return waitForAnimationsToEnd(*controller) && showSettled(*controller) &&
               waitUntil([&] { return QApplication::focusWidget() == editor; });
    };

    writeInTheInbox(QStringLiteral("inbox draft"));
    ASSERT_TRUE(openThePanel());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("PANEL"));
    EXPECT_EQ(store->draftText(), QStringLiteral("inbox draftPANEL"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(store->captures().size(), 1);
    EXPECT_EQ(store->captures()[0].text, QStringLiteral("inbox draftPANEL"));
    EXPECT_EQ(store->captures()[0].status, CaptureStatus::saved);
    ASSERT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));

    writeInTheInbox(QStringLiteral("second"));
    ASSERT_TRUE(openThePanel());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" idea"));
    EXPECT_EQ(store->draftText(), QStringLiteral("second idea"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !controller->window()->isVisible(); }));
    inbox.showWindow(); // back to the inbox, and from there the hot key again
    ASSERT_TRUE(QTest::qWaitForWindowActive(inbox.window()));
    ASSERT_TRUE(openThePanel());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    EXPECT_EQ(store->draftText(), QStringLiteral("second idea!"));
}
