/*
 * Drives the welcome steps as a user would, by mouse and by keyboard, and checks what they show,
 * store and report. Each test gets a temporary home, temporary settings and a folder for fake
 * agent programs, then builds a view whose finish callback raises a counter. The agent scan runs
 * in the background, so tests that depend on its result wait for it first. Widgets are found by
 * object name and looked up again after a step or row is rebuilt, because the earlier pointers no
 * longer belong to what is shown.
 */
#include "firstrun/first_run_view.h"
#include "firstrun/first_run_window_controller.h"

#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "support/focus_ring_check.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fake agent programs in the (temporary) home folder's ~/.local/bin, one of the
// places discovery looks in.
class FakeAgents {
public:
    FakeAgents()
        : m_bin(QDir::home().filePath(QStringLiteral(".local/bin"))) {
        QDir().mkpath(m_bin);
    }

    // Writes a small shell script whose body decides what the program prints when it is run. An
    // install must come before the view is made, so that the scan can find it.
    void install(const QString &name, const QByteArray &body) {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Without the execute permission the file would not count as a runnable program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const QString &name) const { return QDir(m_bin).filePath(name); }

private:
    QString m_bin;
};

// Returns null when no child has both the name and the type; the tests use that to show that a
// widget is absent.
template <typename T = QPushButton> T *find(QWidget *root, const QString &name) {
    return root->findChild<T *>(name);
}

struct FirstRunFixture : testing::Test {
    // The order of these members matters: they are built from top to bottom, and FakeAgents reads
    // the home folder in its constructor, so the temporary home has to exist by then.
    TempHome home;
    TempSettings settings;
    FakeAgents agents;
    int finished = 0;

    // The view's callback refers to this fixture, so the view must not outlive the test. Callers
    // hold it in a local variable, which is destroyed first.
    std::unique_ptr<FirstRunView> makeView(std::optional<int> step = 0) {
        auto view = std::make_unique<FirstRunView>([this] { ++finished; }, step);
        view->show();
        return view;
    }
};

} // namespace

TEST_F(FirstRunFixture, WalksTheStepsWithEitherPairingButton) {
    // Both pairing buttons must lead on to the last step, so the whole walk is made once with
    // each.
    for (const QString &pairingButton :
         {QStringLiteral("firstRunLater"), QStringLiteral("firstRunConnected")}) {
        auto view = makeView();
        EXPECT_EQ(view->step(), 0);
        EXPECT_EQ(find(view.get(), QStringLiteral("firstRunContinue"))->text(), QStringLiteral("Continue"));
        // A step's buttons exist only while it is shown: the pairing buttons are absent here, and
        // "Continue" is gone after the click.
        EXPECT_EQ(find(view.get(), QStringLiteral("firstRunLater")), nullptr);

        QTest::mouseClick(find(view.get(), QStringLiteral("firstRunContinue")), Qt::LeftButton);
        EXPECT_EQ(view->step(), 1);
        ASSERT_NE(find(view.get(), QStringLiteral("firstRunLater")), nullptr);
        ASSERT_NE(find(view.get(), QStringLiteral("firstRunConnected")), nullptr);
        EXPECT_EQ(find(view.get(), QStringLiteral("firstRunContinue")), nullptr);

        QTest::mouseClick(find(view.get(), pairingButton), Qt::LeftButton);
        EXPECT_EQ(view->step(), 2);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(find(view.get(), QStringLiteral("firstRunGetStarted"))->text(),
                  QStringLiteral("Get started"));
        QTest::mouseClick(find(view.get(), QStringLiteral("firstRunGetStarted")), Qt::LeftButton);
        EXPECT_EQ(finished, 1);
        // Finishing reports to the owner but leaves the view on its last step.
        EXPECT_EQ(view->step(), 2);
        // The counter belongs to the fixture and would otherwise carry over into the second pass.
        finished = 0;
    }
}

TEST_F(FirstRunFixture, PreselectsTheFirstChatAgentAndWritesTheChosenOne) {
    agents.install(QStringLiteral("codex"), "echo 'codex-cli 0.46.0'");
    agents.install(QStringLiteral("claude"), "true"); // no version: its path is shown instead
    // The stored default is Codex, yet Claude is expected to be preselected: the choice follows
    // the sorted list, not the earlier setting.
    settings.defaults().setValue(QStringLiteral("Brisklet.defaultAgentID"), QStringLiteral("codex"));

    auto view = makeView(2);
    // The scan starts the programs it finds, so the wait allows up to 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return view->hasScannedAgents(); }, 20000));
    EXPECT_EQ(view->selectedAgentID(), QStringLiteral("claude")); // "Claude Code" sorts before "Codex"
    QWidget *claudeRow = find(view.get(), QStringLiteral("firstRunAgent-claude"));
    ASSERT_NE(claudeRow, nullptr);
    EXPECT_NE(claudeRow->findChild<QLabel *>(QStringLiteral("firstRunAgentCheck")), nullptr);
    EXPECT_EQ(claudeRow->findChild<QLabel *>(QStringLiteral("firstRunAgentDetail"))->text(),
              agents.path(QStringLiteral("claude")));

    QTest::mouseClick(find(view.get(), QStringLiteral("firstRunAgent-codex")), Qt::LeftButton);
    EXPECT_EQ(view->selectedAgentID(), QStringLiteral("codex"));
    // Looked up afresh, since choosing an agent rebuilds the rows and claudeRow and any earlier
    // row may be gone.
    QWidget *codexRow = find(view.get(), QStringLiteral("firstRunAgent-codex"));
    EXPECT_NE(codexRow->findChild<QLabel *>(QStringLiteral("firstRunAgentCheck")), nullptr);
    EXPECT_EQ(codexRow->findChild<QLabel *>(QStringLiteral("firstRunAgentDetail"))->text(),
              QStringLiteral("codex-cli 0.46.0"));
    EXPECT_EQ(find(view.get(), QStringLiteral("firstRunAgent-claude"))
                  ->findChild<QLabel *>(QStringLiteral("firstRunAgentCheck")),
              nullptr);

    // Replaces the stored value first, so that finding "codex" afterwards proves that finishing
    // wrote it and that it was not left over from the start.
    settings.defaults().setValue(QStringLiteral("Brisklet.defaultAgentID"), QStringLiteral("other"));
    QTest::mouseClick(find(view.get(), QStringLiteral("firstRunGetStarted")), Qt::LeftButton);
    EXPECT_EQ(settings.defaults().string(QStringLiteral("Brisklet.defaultAgentID")), QStringLiteral("codex"));
    EXPECT_EQ(settings.defaults().boolean(QStringLiteral("Brisklet.firstRunCompleted")), true);
    EXPECT_EQ(finished, 1);
}

TEST_F(FirstRunFixture, WithoutAgentsFinishingLeavesTheDefaultAgentUntouched) {
    auto view = makeView(2);
    EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("firstRunNoAgents")), nullptr); // not before the scan
    ASSERT_TRUE(waitUntil([&] { return view->hasScannedAgents(); }, 20000));
    EXPECT_TRUE(view->agents().empty());
    EXPECT_EQ(view->selectedAgentID(), std::nullopt);
    EXPECT_NE(find<QLabel>(view.get(), QStringLiteral("firstRunNoAgents")), nullptr);

    // Finishing with nothing selected still marks the first run as completed, but must not create
    // a default agent entry.
    view->finish();
    EXPECT_FALSE(settings.defaults().contains(QStringLiteral("Brisklet.defaultAgentID")));
    EXPECT_EQ(settings.defaults().boolean(QStringLiteral("Brisklet.firstRunCompleted")), true);
}

TEST_F(FirstRunFixture, ShowsOneBoxPerCharacterOfTheStoredPairingCode) {
    struct Case {
        std::optional<QString> stored;
        QStringList boxes;
    };
    // With no stored code six dashes stand in. Otherwise the number of boxes follows the code, so
    // eight characters give eight boxes.
    const Case cases[] = {
        {std::nullopt, QStringList(6, QStringLiteral("-"))},
        {QStringLiteral("042517"), {"0", "4", "2", "5", "1", "7"}},
        {QStringLiteral("12345678"), {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const Case &c : cases) {
        if (c.stored) {
            settings.defaults().setValue(QStringLiteral("Brisklet.remotePairingCode"), *c.stored);
        } else {
            // The settings are shared by all cases, so a case without a code has to clear the key
            // itself.
            settings.defaults().remove(QStringLiteral("Brisklet.remotePairingCode"));
        }
        auto view = makeView(1);
        QStringList shown;
        // Counts upward until no box of that number exists, so both missing and surplus boxes
        // change the compared list.
        for (int i = 0; QLabel *box = find<QLabel>(view.get(), QStringLiteral("firstRunCodeBox%1").arg(i));
             ++i) {
            shown << box->text();
        }
        EXPECT_EQ(shown, c.boxes);
    }
}

TEST_F(FirstRunFixture, AllowAsksEveryTimeAndChangesNothing) {
    auto view = makeView();
    int requests = 0;
    // A counter takes the place of the real request, so the test can tell that the second click
    // asks again.
    view->setNotificationPermissionRequest([&requests] { ++requests; });
    QTest::mouseClick(find(view.get(), QStringLiteral("firstRunAllow")), Qt::LeftButton);
    QTest::mouseClick(find(view.get(), QStringLiteral("firstRunAllow")), Qt::LeftButton);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(view->step(), 0);
    EXPECT_FALSE(settings.defaults().contains(QStringLiteral("Brisklet.firstRunCompleted")));
}

TEST_F(FirstRunFixture, StepDotsMarkOnlyTheCurrentStep) {
    const QColor accent(QString(BriskletTokens::airyDark.accent));
    for (int step = 0; step < FirstRunView::totalSteps; ++step) {
        auto view = makeView(step);
        QWidget *dots = view->findChild<QWidget *>(QStringLiteral("firstRunStepDots"));
        ASSERT_NE(dots, nullptr);
        const QImage image = dots->grab().toImage();
        for (int i = 0; i < FirstRunView::totalSteps; ++i) {
            // Dots are 10 pixels apart with their centres at 2, so dot 2 is sampled at (22, 2).
            // The grabbed image is in device pixels: at a ratio of 2 that point becomes (44, 4).
            const QColor centre = image.pixelColor(QPoint(i * 10 + 2, 2) * image.devicePixelRatio());
            EXPECT_EQ(centre.rgb() == accent.rgb(), i == step) << "step " << step << " dot " << i;
        }
    }
}

TEST_F(FirstRunFixture, WindowClosesBeforeTheOwnerHearsOfTheFinish) {
    // Declared before it is filled, because the callback passed to the constructor refers to this
    // same pointer.
    std::unique_ptr<FirstRunWindowController> controller;
    bool windowWasVisible = true;
    controller = std::make_unique<FirstRunWindowController>(
        [&] {
            // Read before the reset below, which destroys the controller. It starts as true, so
            // the final check fails if the callback never ran.
            windowWasVisible = controller->window()->isVisible();
            controller.reset(); // the owner releases the controller from its callback
        },
        2);
    controller->showWindow();
    EXPECT_EQ(controller->window()->size(), QSize(680, 400));
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Welcome to Brisklet"));
    QTest::mouseClick(find(controller->window(), QStringLiteral("firstRunGetStarted")), Qt::LeftButton);
    // The finish may be reported after the click has returned, so the test waits for the pointer
    // to become empty.
    EXPECT_TRUE(waitUntil([&] { return !controller; }));
    EXPECT_FALSE(windowWasVisible);
}

// Each step's buttons show the focus ring, and a button pressed from the keyboard leaves the
// focus on the control that replaces it, so Tab goes on from there.
TEST_F(FirstRunFixture, ButtonsAreRingedAndTheFocusFollowsTheStepsPressedFromTheKeyboard) {
    agents.install(QStringLiteral("codex"), "echo 'codex-cli 0.46.0'");
    auto view = makeView();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The scan's answer rebuilds the step: the buttons below are the ones that stay.
    ASSERT_TRUE(waitUntil([&] { return view->hasScannedAgents(); }, 20000));
    // Lets the events queued by the rebuild run before any button pointer is taken.
    ASSERT_TRUE(processPostedEvents());
    QPushButton *allow = find(view.get(), QStringLiteral("firstRunAllow"));
    QPushButton *next = find(view.get(), QStringLiteral("firstRunContinue"));
    expectRingedWhileFocused(view.get(), {
                                             {"allow", allow, allow, next},
                                             {"continue", next, next, allow},
                                         });
    // Gives the button the focus as Tab would and then sends Space, so the view sees a keyboard
    // press and not a mouse click.
    const auto pressFromKeyboard = [](QPushButton *button) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    };

    pressFromKeyboard(next);
    ASSERT_EQ(view->step(), 1);
    QPushButton *later = find(view.get(), QStringLiteral("firstRunLater"));
    QPushButton *connected = find(view.get(), QStringLiteral("firstRunConnected"));
    // "Continue" is gone by now, so the focus must have moved to the main button of the new step.
    EXPECT_EQ(QApplication::focusWidget(), connected);
    expectRingedWhileFocused(view.get(), {
                                             {"later", later, later, connected},
                                             {"connected", connected, connected, later},
                                         });

    pressFromKeyboard(connected);
    ASSERT_EQ(view->step(), 2);
    EXPECT_EQ(QApplication::focusWidget(), find(view.get(), QStringLiteral("firstRunGetStarted")));
    // The row is there because the scan had already finished during the first step.
    QPushButton *row = find(view.get(), QStringLiteral("firstRunAgent-codex"));
    ASSERT_NE(row, nullptr);
    QPushButton *start = find(view.get(), QStringLiteral("firstRunGetStarted"));
    expectRingedWhileFocused(view.get(), {
                                             {"agent row filling its card", row, row, start},
                                             {"get started", start, start, row},
                                         });

    // Choosing the agent rebuilds its row; the new row takes the focus over.
    pressFromKeyboard(row);
    EXPECT_EQ(view->selectedAgentID(), QStringLiteral("codex"));
    // Found by name again: the pointer in "row" is the button that was replaced.
    EXPECT_EQ(QApplication::focusWidget(), find(view.get(), QStringLiteral("firstRunAgent-codex")));
}

// Return and keypad Enter press the focused footer button as Space does, through every step.
TEST_F(FirstRunFixture, ReturnAndEnterPressTheFocusedStepButton) {
    applyBriskletStyle(*qApp);
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier}, {"Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    // Each entry gives the button to press and the state expected afterwards. The last press keeps
    // step 2 and raises the finish count to 1.
    const struct {
        const char *button;
        int stepAfter;
        int finishedAfter;
    } walk[] = {{"firstRunContinue", 1, 0}, {"firstRunConnected", 2, 0}, {"firstRunGetStarted", 2, 1}};
    for (const auto &key : keys) {
        SCOPED_TRACE(key.name);
        // Reset for each key, since the fixture's counter outlives the view of the previous pass.
        finished = 0;
        auto view = makeView();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // Waits before taking the first button, because the scan's result rebuilds the step and
        // would replace it.
        ASSERT_TRUE(waitUntil([&] { return view->hasScannedAgents(); }, 20000));
        ASSERT_TRUE(processPostedEvents());
        for (const auto &step : walk) {
            SCOPED_TRACE(step.button);
            QPushButton *button = find(view.get(), QString::fromLatin1(step.button));
            ASSERT_NE(button, nullptr);
            button->setFocus(Qt::TabFocusReason);
            // Sent to whatever holds the focus, not to the button directly, so the press also
            // depends on the focus having arrived.
            QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
            EXPECT_EQ(view->step(), step.stepAfter);
            EXPECT_EQ(finished, step.finishedAfter);
        }
    }
}
