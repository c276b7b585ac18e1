/*
 * Drives a CaptureDetailView through its own widgets and checks what it reports to the store, in
 * which order and after what delay. A Recorder plays the store: it supplies the callbacks, logs
 * the calls and, when it accepts a text, hands the updated capture back to the view. The Recorder
 * is built first because the view takes its callbacks, and it has to outlive the view because they
 * hold its address. Its view pointer has to be set before the first accepted save, which goes
 * through it. The remaining checks compare widget state with the capture's status, error and text.
 */
#include "design/brisklet_style.h"
#include "design/button_padding_style.h"
#include "design/button_text.h"
#include "inbox/capture_detail_view.h"
#include "inbox/capture_route_picker.h"
#include "support/qt_printers.h"

#include "l10n/l10n.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The id is random, so two calls give two different captures even for the same text. The saved
// status matters: it is one of the two in which the view lets the text be edited.
CaptureItem savedCapture(const QString &text = QStringLiteral("first idea")) {
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.text = text;
    item.status = CaptureStatus::saved;
    item.updatedAt = QDateTime::currentDateTimeUtc();
    return item;
}

// A stand-in for the store behind the callbacks: keeps the capture and records calls.
struct Recorder {
    explicit Recorder(CaptureItem item)
        : capture(std::move(item)) {}

    CaptureItem capture;
    // Null until the test has built the view, since the view needs the callbacks first. An
    // accepted save dereferences it.
    CaptureDetailView *view = nullptr;
    // When false, a save is still recorded but is answered with false, and the stored capture
    // keeps its old text.
    bool acceptText = true;
    QStringList texts;
    // For each save, the stored text the typing began over.
    QStringList typedOvers;
    // Milliseconds on the clock below, so they can be compared directly with times a test reads
    // from it.
    QList<qint64> textTimes;
    // Source first, then target; an empty optional means unassigned.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> routes;
    // One log shared by all callbacks, so the order between a save and the action that follows it
    // can be checked.
    QStringList events;
    QElapsedTimer clock;

    // Starts the clock that the save times are measured on. The lambdas capture this, so the
    // Recorder may not be moved or destroyed while a view still holds them.
    CaptureDetailCallbacks callbacks() {
        clock.start();
        CaptureDetailCallbacks c;
        c.onTextChange = [this](const QString &text, const QString &typedOver) {
            texts.append(text);
            typedOvers.append(typedOver);
            textTimes.append(clock.elapsed());
            events.append(QStringLiteral("text"));
            // The attempt is logged before it is refused, so tests can count refused saves as
            // well.
            if (!acceptText) {
                return false;
            }
            // The stored text changes before the view is told, so the view gets back exactly what
            // it has just sent. This calls into the view while it is still inside its own save.
            capture.text = text;
            view->setCapture(capture);
            return true;
        };
        c.onRouteChange = [this](const std::optional<QString> &source, const std::optional<QString> &target) {
            routes.append({source, target});
            events.append(QStringLiteral("route"));
            return true;
        };
        // Queue, archive and restore are only logged: the capture keeps its status, so the
        // controls do not change after such a click.
        c.onQueue = [this] { events.append(QStringLiteral("queue")); };
        c.onArchive = [this] { events.append(QStringLiteral("archive")); };
        c.onRestore = [this] { events.append(QStringLiteral("restore")); };
        c.onCopyAndOpenCodex = [this](const QString &text) { events.append(QStringLiteral("copy:") + text); };
        return c;
    }
};

// Appends the text in a single insertion. The cursor goes to the end first because the insertion
// happens wherever it stands, and after a reset or a selection that may be elsewhere.
void type(CaptureDetailView &view, const QString &text) {
    view.editor()->moveCursor(QTextCursor::End);
    view.editor()->insertPlainText(text);
}

} // namespace

// Uses the view's own autosave delay, as none is set here. Edits at about 0, 100 and 200 ms must
// give one save near 550 ms: a delay that did not restart with each edit would save near 350 ms,
// with part of the text.
TEST(CaptureDetailView, ThreeEditsApartGiveOneSaveAfterThePause) {
    Recorder recorder{savedCapture()};
    CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
    recorder.view = &view;
    qint64 lastEdit = -1;
    // Tells afterwards whether the machine kept the typing close enough together for the result to
    // mean anything.
    qint64 longestGap = 0;
    for (const char *piece : {"a", "b", "c"}) {
        // The first edit can come within the clock's first millisecond: test for "none yet".
        if (lastEdit >= 0) {
            QTest::qWait(100);
            longestGap = std::max(longestGap, recorder.clock.elapsed() - lastEdit);
        }
        type(view, QString::fromUtf8(piece));
        lastEdit = recorder.clock.elapsed();
    }
    // Due with the save: a stalled machine delays both alike.
    qint64 referenceFired = -1;
    // Started straight after the last edit. It asks for a precise timer because Qt's default
    // coarse timers may be off by about five percent.
    QTimer::singleShot(350ms, Qt::PreciseTimer, [&] { referenceFired = recorder.clock.elapsed(); });
    // Both have to happen before the checks below: the full text has arrived, and the reference
    // time is no longer -1.
    ASSERT_TRUE(waitUntil([&] { return recorder.texts.contains("first ideaabc") && referenceFired >= 0; }));
    // A save scheduled again would fall due within one pause.
    ASSERT_TRUE(waitPastTimersDueWithin(350ms));
    // A gap this long lets the autosave run between two letters, so more than one save would be
    // correct and the count below would prove nothing.
    if (longestGap >= 350) {
        GTEST_SKIP() << "the machine was too busy to type 0.1 s apart";
    }
    ASSERT_EQ(recorder.texts, QStringList{"first ideaabc"});
    // Ten milliseconds below the 350 leave room for rounding and timer tolerance. The upper limit
    // is taken from the reference timer instead of the last edit, so a slow machine does not fail
    // it.
    EXPECT_GE(recorder.textTimes.first() - lastEdit, 340);
    EXPECT_LT(recorder.textTimes.first() - referenceFired, 100);
}

TEST(CaptureDetailView, LeavingCommitsThePendingEditOnce) {
    Recorder recorder{savedCapture()};
    CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
    recorder.view = &view;
    // Set before typing, so the pending save uses the short delay and the wait at the end covers
    // it.
    view.setAutosaveDelay(50ms);
    type(view, "!");
    view.leave();
    // The second call finds nothing pending and must not save again.
    view.leave();
    ASSERT_TRUE(waitPastTimersDueWithin(50ms)); // where the autosave would have run
    EXPECT_EQ(recorder.texts, QStringList{"first idea!"});
}

TEST(CaptureDetailView, RefusedTextGoesBackToTheStoredText) {
    Recorder recorder{savedCapture()};
    recorder.acceptText = false;
    CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
    recorder.view = &view;
    view.setAutosaveDelay(20ms);
    // Inserting an empty string over a full selection deletes it, so the text offered for saving
    // is empty.
    view.editor()->selectAll();
    view.editor()->insertPlainText(QString());
    ASSERT_TRUE(waitUntil([&] { return recorder.texts.size() == 1; }));
    EXPECT_EQ(view.editedText(), "first idea");
    EXPECT_EQ(view.editor()->toPlainText(), "first idea");

    // A refused commit also drops the archive or queue that asked for it.
    type(view, " more");
    // The click tries to save " more" first. The refusal puts the stored text back, so the next
    // typing again starts from "first idea".
    view.archiveButton()->click();
    type(view, " more");
    view.queueButton()->click();
    // One save from the autosave and one from each click. Neither "archive" nor "queue" appears,
    // since both were dropped with the refused text.
    EXPECT_EQ(recorder.events, (QStringList{"text", "text", "text"}));
    // With nothing pending the action goes through.
    view.queueButton()->click();
    EXPECT_EQ(recorder.events.last(), "queue");
}

TEST(CaptureDetailView, ReroutingCommitsTheTextFirst) {
    // The first two tasks differ from the third in the sixth value, which is what keeps "Gone" out
    // of the menu.
    const QList<WorkContextItem> contexts = {
        {"task-a", "A", std::nullopt, std::nullopt, false, true, {}},
        {"task-b", "B", std::nullopt, std::nullopt, false, true, {}},
        {"task-gone", "Gone", std::nullopt, std::nullopt, false, false, {}}};
    Recorder recorder{savedCapture()};
    recorder.capture.sourceThreadID = QStringLiteral("task-a");
    recorder.capture.targetThreadID = QStringLiteral("task-b");
    CaptureDetailView view(recorder.capture, contexts, false, recorder.callbacks());
    recorder.view = &view;
    // Long enough that the autosave cannot run during the test; a recorded save must come from the
    // rerouting itself.
    view.setAutosaveDelay(10s);
    type(view, " edited");

    // Built without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QMenu> menu(view.targetPicker()->buildMenu(nullptr));
    QStringList entries;
    for (QAction *action : menu->actions()) {
        entries.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    // Unavailable tasks are never offered.
    EXPECT_EQ(entries, (QStringList{"Unassigned", "--", "A — No project directory · task-a",
                                    "B — No project directory · task-b"}));
    // The separator counts as an action: 0 is "Unassigned", 1 the separator, 2 task A and 3 task
    // B, the current target.
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    menu->actions().at(0)->trigger();
    EXPECT_EQ(recorder.events, (QStringList{"text", "route"}));
    EXPECT_EQ(recorder.texts, QStringList{"first idea edited"});
    ASSERT_EQ(recorder.routes.size(), 1);
    // A route change reports both ends: the source is passed along unchanged although only the
    // target was picked.
    EXPECT_EQ(recorder.routes.first().first, std::optional<QString>("task-a"));
    EXPECT_EQ(recorder.routes.first().second, std::nullopt);

    // When the text is refused the route stays as it is.
    recorder.acceptText = false;
    type(view, " again");
    std::unique_ptr<QMenu> sourceMenu(view.sourcePicker()->buildMenu(nullptr));
    // Picks task B as source, a real change from task A, so the missing route call is due to the
    // refused text.
    sourceMenu->actions().at(3)->trigger();
    EXPECT_EQ(recorder.routes.size(), 1);
    // Falls back to the text accepted earlier in this test, not to the one the capture began with.
    EXPECT_EQ(view.editedText(), "first idea edited");
}

TEST(CaptureDetailView, ControlsFollowTheStatus) {
    // One row of expectations per status, plus the busy flag given to the view's constructor.
    struct Case {
        CaptureStatus status;
        bool busy;
        bool editable;
        bool archive;
        bool restore;
        QString queueTitle; // empty: no queue button
        bool progress;
    };
    // Editing needs saved or failed and no delivery running. The last row shows the effect of busy
    // alone: a saved capture turns read-only, while its archive and queue buttons stay in place.
    const Case cases[] = {
        {CaptureStatus::saved, false, true, true, false, "Queue in Codex", false},
        {CaptureStatus::failed, false, true, true, false, "Retry queue", false},
        {CaptureStatus::draft, false, false, true, false, "Queue in Codex", false},
        {CaptureStatus::queueing, false, false, true, false, "", true},
        {CaptureStatus::queued, false, false, true, false, "", false},
        {CaptureStatus::unknown, false, false, true, false, "", false},
        {CaptureStatus::archived, false, false, false, true, "", false},
        {CaptureStatus::saved, true, false, true, false, "Queue in Codex", false},
    };
    for (const auto &c : cases) {
        CaptureItem capture = savedCapture();
        capture.status = c.status;
        Recorder recorder{capture};
        CaptureDetailView view(capture, {}, c.busy, recorder.callbacks());
        recorder.view = &view;
        const std::string name = rawValue(c.status).toStdString() + (c.busy ? " busy" : "");
        EXPECT_EQ(view.canEditRoute(), c.editable) << name;
        EXPECT_EQ(view.editor()->isReadOnly(), !c.editable) << name;
        EXPECT_EQ(view.sourcePicker()->isEnabled(), c.editable) << name;
        // The view is not shown in this test, so isVisible() would be false for all its children;
        // isHidden() tells whether the button itself was hidden.
        EXPECT_EQ(!view.archiveButton()->isHidden(), c.archive) << name;
        EXPECT_EQ(!view.restoreButton()->isHidden(), c.restore) << name;
        // A hidden button counts as an empty title, so one comparison covers both its presence and
        // its wording.
        EXPECT_EQ(view.queueButton()->isHidden() ? QString() : view.queueButton()->text(), c.queueTitle)
            << name;
        EXPECT_EQ(view.showsProgress(), c.progress) << name;
        // Busy disables the archive button without hiding it. For an archived capture the button
        // is hidden but still enabled.
        EXPECT_EQ(view.archiveButton()->isEnabled(), !c.busy) << name;
        EXPECT_TRUE(view.copyButton()->isEnabled()) << name;
    }
}

// "Copy and open Codex", "Archive" and the queue button as laid out in the pane, with
// the application's look: the standard space on either side of the text, in both languages.
TEST(CaptureDetailView, ActionButtonsKeepTheStandardSpaceBesideTheirText) {
    applyBriskletStyle(*qApp);
    TempSettings settings;
    for (const char *language : {"en", "zh-Hans"}) {
        // Written before the view is built, so its buttons are created under the language being
        // tested.
        settings.defaults().setValue(L10n::preferenceKey(), QString::fromLatin1(language));
        Recorder recorder{savedCapture()};
        CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
        recorder.view = &view;
        view.resize(640, 480);
        // The view has to be shown at a given size for its layout to hand out real button widths.
        view.show();
        for (QPushButton *button : {view.copyButton(), view.archiveButton(), view.queueButton()}) {
            const QString text = shownText(button);
            ASSERT_TRUE(waitUntil([&] { return button->isVisible(); })) << text.toStdString();
            const int textWidth = button->fontMetrics().horizontalAdvance(text);
            // The width left over beside the text must hold the padding twice, once for the left
            // and once for the right.
            EXPECT_GE(button->width() - textWidth, 2 * briskletButtonPadding)
                << language << " " << text.toStdString();
        }
    }
}

TEST(CaptureDetailView, StoredTextIsAdoptedButNeverOverTyping) {
    Recorder recorder{savedCapture()};
    CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
    recorder.view = &view;
    view.setAutosaveDelay(10s);

    // In step with the store: a change from elsewhere shows at once.
    CaptureItem synced = recorder.capture;
    synced.text = QStringLiteral("changed elsewhere");
    view.setCapture(synced);
    EXPECT_EQ(view.editor()->toPlainText(), "changed elsewhere");
    EXPECT_EQ(view.titleLabel()->text(), "changed elsewhere");

    // With typing pending the stored text does not wipe it out; leaving saves it.
    recorder.capture = synced;
    type(view, " plus mine");
    // A second change from outside arrives while " plus mine" is unsaved.
    CaptureItem again = synced;
    again.text = QStringLiteral("second sync");
    recorder.capture = again;
    view.setCapture(again);
    EXPECT_EQ(view.editor()->toPlainText(), "changed elsewhere plus mine");
    view.leave();
    // The typed text is saved as a whole, built on "changed elsewhere"; nothing of "second sync"
    // is merged into it.
    EXPECT_EQ(recorder.texts, QStringList{"changed elsewhere plus mine"});
}

TEST(CaptureDetailView, CopyHandsOverTheEditedText) {
    // Typed and not saved yet: the copy carries the text on screen, not the stored one.
    {
        Recorder recorder{savedCapture()};
        CaptureDetailView view(recorder.capture, {}, false, recorder.callbacks());
        recorder.view = &view;
        view.setAutosaveDelay(10s);
        view.editor()->moveCursor(QTextCursor::End);
        // Sends real key events, unlike the type helper, so the text passes through the editor's
        // normal input handling.
        QTest::keyClicks(view.editor(), QStringLiteral(", and more"));
        ASSERT_EQ(view.editor()->toPlainText(), "first idea, and more");
        view.copyButton()->click();
        // The whole log is compared, so a save made on the way to the copy would show up as an
        // extra "text" entry.
        EXPECT_EQ(recorder.events, QStringList{"copy:first idea, and more"});
        EXPECT_EQ(recorder.capture.text, "first idea"); // copying saves nothing
    }
    // While a delivery runs the text cannot be edited, and the copy still works.
    {
        Recorder recorder{savedCapture()};
        // The third argument marks the capture as busy, which makes the editor read-only.
        CaptureDetailView view(recorder.capture, {}, true, recorder.callbacks());
        recorder.view = &view;
        view.copyButton()->click();
        EXPECT_EQ(recorder.events, QStringList{"copy:first idea"});
    }
}

TEST(CaptureDetailView, ErrorLabelShowsTheLastError) {
    CaptureItem capture = savedCapture();
    capture.status = CaptureStatus::failed;
    capture.lastError = QStringLiteral("Codex could not be launched.");
    Recorder recorder{capture};
    CaptureDetailView view(capture, {}, false, recorder.callbacks());
    recorder.view = &view;
    EXPECT_FALSE(view.errorLabel()->isHidden());
    EXPECT_TRUE(view.errorLabel()->text().contains("Codex could not be launched."));
    capture.status = CaptureStatus::saved;
    capture.lastError.reset();
    // The same view gets the recovered capture: without an error the label hides, and leaving the
    // failed status turns "Retry queue" back into "Queue in Codex".
    view.setCapture(capture);
    EXPECT_TRUE(view.errorLabel()->isHidden());
    EXPECT_EQ(view.queueButton()->text(), "Queue in Codex");
}
