// The inbox of one machine while a sync pass brings another machine's change of the idea being
// typed in: two machines over one shared folder, the real inbox widgets on the first, keys sent
// one by one and the pass driven by the test between two of them.
#include "inbox/capture_detail_view.h"
#include "inbox/capture_list_model.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_presentation.h"
#include "inbox/inbox_view.h"
#include "platform/cloud/folder_cloud_account.h"
#include "shell/window_controllers.h"

#include "quiet_inbox_services.h"

#include "support/fake_codex_bridge.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/sync_device.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::chrono_literals;

const QString original = QStringLiteral("original");
const QString editedOnB = QStringLiteral("edited on B");
const QString typedOnA = QStringLiteral("typed on A");

struct Arrangement {
    const char *name;
    InboxLayout layout;
    int width;
};

void PrintTo(const Arrangement &arrangement, std::ostream *out) {
    *out << arrangement.name;
}

// Every layout and width that shows the detail's editor.
const Arrangement arrangements[] = {
    {"ThreeColumns", InboxLayout::three, 1040},
    {"Bottom", InboxLayout::bottom, 1040},
    {"Sidebar", InboxLayout::sidebar, 1200},
    {"Compact", InboxLayout::three, 700},
};

class InboxSyncTyping : public testing::Test {
protected:
    TempHome home;
    TempSettings settings;
    std::unique_ptr<QTemporaryDir> shared;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
    std::unique_ptr<InboxWindowController> inbox;

    void TearDown() override {
        inbox.reset();
        a.reset();
        b.reset();
    }

    QString cloudFolder() const { return shared->filePath(QStringLiteral("Sync/Pebblewright")); }

    // Two machines whose revision ids come from `draw`: the draw decides which text an idea
    // keeps in a conflict.
    void makeMachines(quint64 draw) {
        TearDown();
        shared = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
        const auto make = [&](quint64 salt) {
            auto device = SyncDevice::overFolder(cloudFolder());
            device->drawRevisionIDs(draw * 2 + salt);
            return device;
        };
        a = make(0);
        b = make(1);
    }

    // X on both machines.
    QUuid shareAnIdea() {
        const QUuid id = a->save(original);
        a->sync();
        b->sync();
        EXPECT_EQ(b->ideas().size(), 1);
        return id;
    }

    InboxView &view() const { return *qobject_cast<InboxView *>(inbox->window()->rootView()); }

    // A's inbox in the arrangement, with the idea open and its text selected in the editor.
    void openOnA(const Arrangement &arrangement, const QUuid &id,
                 std::optional<CaptureStatus> filter = std::nullopt) {
        inbox = std::make_unique<InboxWindowController>(InboxView::factory(a->store(), quietInboxServices()));
        inbox->window()->resize(arrangement.width, 680);
        inbox->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(inbox->window()));
        view().state().setLayout(arrangement.layout);
        view().state().setStatusFilter(filter);
        view().state().setSelectedCaptureID(id);
        ASSERT_TRUE(processPostedEvents());
        ASSERT_NE(view().detailView(), nullptr);
        ASSERT_TRUE(view().detailView()->isVisible());
        view().detailView()->editor()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view().detailView()->editor(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }

    // Types the text a key at a time where the focus is, running `between` after `at` keys.
    void type(const QString &text, qsizetype at = -1, const std::function<void()> &between = {}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i == at && between) {
                between();
            }
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << "no focus before key " << i;
            QTest::keyClick(focused, text.at(i).toLatin1());
        }
        if (at == text.size() && between) {
            between();
        }
    }

    // Both machines pass until a whole round changes nothing on either.
    void settle() {
        ASSERT_TRUE(
            waitUntil([&] { return !view().detailView() || !view().detailView()->hasUnsavedTyping(); }));
        for (int round = 0; round < 8; ++round) {
            const QList<SharedIdea> beforeA = a->ideas();
            const QList<SharedIdea> beforeB = b->ideas();
            a->sync();
            b->sync();
            if (a->ideas() == beforeA && b->ideas() == beforeB && round > 0) {
                break;
            }
        }
        EXPECT_EQ(a->ideas(), b->ideas());
    }

    static int shown(const QList<SharedIdea> &ideas, const QString &text) {
        return int(std::count_if(ideas.cbegin(), ideas.cend(),
                                 [&](const SharedIdea &idea) { return idea.text == text; }));
    }

    // Every key went into the editor, none into another field.
    void expectEveryKeyInTheEditor(const QString &typed) {
        ASSERT_NE(view().detailView(), nullptr);
        EXPECT_EQ(view().detailView()->editor()->toPlainText(), typed);
        EXPECT_EQ(view().searchField()->text(), QString());
        EXPECT_EQ(a->store().draftText(), QString());
    }
};

// When the pass lands: between two keys, or after the last one within the wait before the save.
struct Moment {
    const char *name;
    qsizetype key;
};
const Moment moments[] = {{"BetweenTwoKeys", 5}, {"BeforeTheSave", typedOnA.size()}};

class TypingWhileAPassLands : public InboxSyncTyping,
                              public testing::WithParamInterface<std::tuple<Arrangement, Moment>> {
protected:
    const Arrangement &arrangement() const { return std::get<0>(GetParam()); }
    const Moment &moment() const { return std::get<1>(GetParam()); }

    void typeOverThePass() {
        if (moment().key == typedOnA.size()) {
            // The save waits long enough for the pass to land in the wait.
            view().detailView()->setAutosaveDelay(2s);
        }
        type(typedOnA, moment().key, [&] {
            a->sync();
            ASSERT_TRUE(processPostedEvents());
        });
        ASSERT_NO_FATAL_FAILURE(expectEveryKeyInTheEditor(typedOnA));
    }
};

} // namespace

// The edit typed over "original" counts as made over it, so B's edit, which A never showed the
// user, stays beside it: both texts on both machines, each once.
TEST_P(TypingWhileAPassLands, AnotherMachinesEditStaysBesideTheTypedOne) {
    makeMachines(1);
    const QUuid id = shareAnIdea();
    ASSERT_NO_FATAL_FAILURE(openOnA(arrangement(), id));
    ASSERT_TRUE(b->store().updateText(id, editedOnB));
    b->sync();

    ASSERT_NO_FATAL_FAILURE(typeOverThePass());
    settle();
    const QList<SharedIdea> ideas = a->ideas();
    EXPECT_EQ(shown(ideas, typedOnA), 1) << testing::PrintToString(ideas);
    EXPECT_EQ(shown(ideas, editedOnB), 1) << testing::PrintToString(ideas);
    EXPECT_EQ(shown(ideas, original), 0) << testing::PrintToString(ideas);
}

// An archive from B arriving while A types: the keys go on into the idea, and the typed text
// is saved and shown once on both machines.
TEST_P(TypingWhileAPassLands, AnArchiveFromAnotherMachineDoesNotCutTheTypingOff) {
    makeMachines(1);
    const QUuid id = shareAnIdea();
    ASSERT_NO_FATAL_FAILURE(openOnA(arrangement(), id));
    b->store().archive(id);
    b->sync();

    ASSERT_NO_FATAL_FAILURE(typeOverThePass());
    EXPECT_EQ(view().detailView()->capture().id, id);
    settle();
    EXPECT_EQ(shown(a->ideas(), typedOnA), 1) << testing::PrintToString(a->ideas());
    EXPECT_EQ(shown(a->ideas(), original), 0) << testing::PrintToString(a->ideas());
}

INSTANTIATE_TEST_SUITE_P(Inbox, TypingWhileAPassLands,
                         testing::Combine(testing::ValuesIn(arrangements), testing::ValuesIn(moments)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// B restores the archived idea A has open under the Archived filter, the only one there: the keys
// go on into its editor, not into the search field, and the text is saved once everywhere.
TEST_F(InboxSyncTyping, ARestoreOfTheLastArchivedIdeaDoesNotSendTheKeysElsewhere) {
    for (const Arrangement &arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        makeMachines(2);
        const QUuid id = shareAnIdea();
        a->store().archive(id);
        a->sync();
        b->sync();
        ASSERT_NO_FATAL_FAILURE(openOnA(arrangement, id, CaptureStatus::archived));
        b->store().undoArchive(id);
        b->sync();
        // The archived idea's text is read-only: the keys before the restore change nothing,
        // the ones after it go on into the restored idea.
        type(typedOnA, 5, [&] {
            a->sync();
            ASSERT_TRUE(processPostedEvents());
        });
        ASSERT_NO_FATAL_FAILURE(expectEveryKeyInTheEditor(typedOnA.mid(5)));
        EXPECT_EQ(view().detailView()->capture().id, id);
        settle();
        EXPECT_EQ(shown(a->ideas(), typedOnA.mid(5)), 1) << testing::PrintToString(a->ideas());
    }
}

// A's saved text goes into a copy in the settling of a conflict with B's edit (under some
// revision ids; under others the idea keeps it): the detail follows A's text, so typing goes on
// in it and Queue sends it.
TEST_F(InboxSyncTyping, TheEditorFollowsItsTextIntoTheCopySettlingMovesItTo) {
    const QString task = QStringLiteral("0199aaaa-0000-7000-8000-00000000000a");
    QSet<bool> outcomes;
    for (quint64 draw = 1; draw <= 12 && outcomes.size() < 2; ++draw) {
        SCOPED_TRACE(draw);
        makeMachines(draw);
        const QUuid id = shareAnIdea();
        WorkContextItem item;
        item.id = task;
        item.title = QStringLiteral("Release");
        item.isAvailable = true;
        item.recency = QDateTime::currentDateTimeUtc();
        a->bridge().setImmediateThreads(FakeCodexBridge::ThreadsResult(QList<WorkContextItem>{item}));
        runTask(a->store().refreshThreads());
        ASSERT_TRUE(a->store().updateRoute(id, std::nullopt, task));
        ASSERT_NO_FATAL_FAILURE(openOnA(arrangements[0], id));
        ASSERT_TRUE(b->store().updateText(id, editedOnB));
        b->sync();

        ASSERT_NO_FATAL_FAILURE(type(typedOnA));
        ASSERT_TRUE(waitUntil([&] { return !view().detailView()->hasUnsavedTyping(); }));
        a->sync();
        ASSERT_TRUE(processPostedEvents());
        CaptureDetailView *detail = view().detailView();
        ASSERT_NE(detail, nullptr);
        const bool movedToACopy = detail->capture().id != id;
        outcomes.insert(movedToACopy);
        EXPECT_EQ(detail->editor()->toPlainText(), typedOnA);
        EXPECT_EQ(detail->capture().text, typedOnA);
        EXPECT_EQ(view().state().selectedCaptureID(), detail->capture().id);
        if (movedToACopy) {
            // The user is told why the selection moved; the other text is still listed.
            ASSERT_TRUE(a->store().notification().has_value());
            EXPECT_EQ(a->store().notification()->message, QStringLiteral("想法存在编辑冲突，原文已保留"));
            EXPECT_GE(view().captureList()->model()->rowOf(id), 0);
        }

        ASSERT_EQ(QApplication::focusWidget(), detail->editor());
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral(" more")));
        ASSERT_NE(view().detailView(), nullptr);
        ASSERT_EQ(view().detailView(), detail);
        ASSERT_TRUE(waitUntil([&] { return !detail->hasUnsavedTyping(); }));
        const QString whole = typedOnA + QStringLiteral(" more");
        EXPECT_EQ(detail->capture().text, whole);
        a->bridge().setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        QTest::mouseClick(detail->queueButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !a->bridge().queueCalls().isEmpty(); }));
        EXPECT_EQ(a->bridge().queueCalls().first(), (FakeCodexBridge::QueueCall{whole, task, {}}));

        settle();
        EXPECT_EQ(shown(a->ideas(), whole), 1) << testing::PrintToString(a->ideas());
        EXPECT_EQ(shown(a->ideas(), editedOnB), 1) << testing::PrintToString(a->ideas());
    }
    EXPECT_EQ(outcomes.size(), 2) << "no draw in 12 kept each text in the idea";
}
