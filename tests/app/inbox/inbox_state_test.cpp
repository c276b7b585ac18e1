/*
 * Exercises the inbox state on top of the fixture's store and bridge. Tests fill the store first,
 * then build the state, change filters, selection or captures through it and read back what it
 * shows. The search text and the captures live in the store, composing lives in the presentation,
 * and the status and route filters, the selection and the undo offer are read from the state.
 * Deliveries end with whatever outcome the test gives the bridge, so that outcome has to be set
 * before a capture is queued, or completed by hand afterwards. One test skips the fixture and
 * feeds hand-made snapshots to the static rules.
 */
#include "inbox_fixture.h"
#include "support/qt_printers.h"

#include "inbox/inbox_presentation.h"
#include "inbox/inbox_state.h"
#include "l10n/l10n.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Sorting takes the store's order out of the comparison. The sort is case-sensitive, so capitals
// come first: "Gamma ALPHA" stands before "alpha note", and expected lists have to be written in
// that order.
QStringList sortedTexts(const QList<CaptureItem> &captures) {
    QStringList texts;
    for (const auto &capture : captures) {
        texts.append(capture.text);
    }
    texts.sort();
    return texts;
}

} // namespace

// Adds a presentation and a state to the fixture. The state is built on both the store and the
// presentation, so it has to be destroyed before either of them.
class InboxStateTest : public InboxFixture {
protected:
    // Only the presentation is made here. The state waits for makeState(), so that a test can fill
    // or reopen the store first.
    void SetUp() override {
        InboxFixture::SetUp();
        presentation = std::make_unique<InboxPresentation>();
    }
    void TearDown() override {
        state.reset();
        presentation.reset();
        InboxFixture::TearDown();
    }
    // Replaces any earlier state, and the reference returned is valid only until the next call or
    // state.reset(). The new state is built before the old one is destroyed, so a test that
    // reopens the store resets the state itself beforehand.
    InboxState &makeState() {
        state = std::make_unique<InboxState>(*store, *presentation, services());
        return *state;
    }

    // Declared before the state, so that implicit destruction, which runs in reverse, also removes
    // the state first.
    std::unique_ptr<InboxPresentation> presentation;
    std::unique_ptr<InboxState> state;
};

TEST_F(InboxStateTest, FiltersByStatusRouteAndSearchText) {
    tickingClock = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    openStore();
    listTasks({task("t1", "Task One"), task("t2", "Task Two")});
    // The second argument is the source task and the third the target: this idea is found under
    // source t1 and under target t2.
    saveIdea("alpha note", QStringLiteral("t1"), QStringLiteral("t2"));
    // Has to be in place before queue() runs. Beta ends as queued with this outcome, and Gamma as
    // failed with the next one, which gives the status filters something to tell apart.
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    const QUuid beta = saveIdea("beta", QStringLiteral("t1"), QStringLiteral("t1"));
    runTask(store->queue(beta));
    bridge->setImmediateQueueOutcome(
        QueueDeliveryOutcome::failed(1, QStringLiteral("Codex could not be launched.")));
    const QUuid gamma = saveIdea("Gamma ALPHA", std::nullopt, QStringLiteral("t2"));
    runTask(store->queue(gamma));
    saveIdea("delta");
    const QUuid epsilon = saveIdea("epsilon", QStringLiteral("t1"), QStringLiteral("t1"));
    store->archive(epsilon);
    // Clears the route, so that the draft made next belongs to no task.
    store->setSource(std::nullopt);
    store->setTarget(std::nullopt);
    store->setDraftText(QStringLiteral("draft text"));
    // The draft capture may turn up later than the call that sets its text. Without this wait, the
    // row that expects no drafts could pass merely because none existed yet.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(store->captures().cbegin(), store->captures().cend(),
                           [](const CaptureItem &c) { return c.status == CaptureStatus::draft; });
    }));

    InboxState &inbox = makeState();
    // An empty status means no chip is chosen, which still leaves out drafts and archived ideas.
    // The expected texts are in the order sortedTexts() gives.
    struct Case {
        const char *name;
        std::optional<CaptureStatus> status;
        RouteFilter source;
        RouteFilter target;
        QString search;
        QStringList expected;
    };
    // The search also looks at the titles of the tasks on a route. "task one" finds alpha note
    // through its source t1 and beta through t1 on both sides, but not Gamma, whose only task is
    // Task Two. Epsilon has t1 as well and stays out because it is archived. A search of nothing
    // but spaces counts as no search.
    const Case cases[] = {
        {"everything",
         std::nullopt,
         RouteFilter::all(),
         RouteFilter::all(),
         "",
         {"Gamma ALPHA", "alpha note", "beta", "delta"}},
        {"saved", CaptureStatus::saved, RouteFilter::all(), RouteFilter::all(), "", {"alpha note", "delta"}},
        {"queued", CaptureStatus::queued, RouteFilter::all(), RouteFilter::all(), "", {"beta"}},
        {"draft chip lists nothing", CaptureStatus::draft, RouteFilter::all(), RouteFilter::all(), "", {}},
        {"archived chip", CaptureStatus::archived, RouteFilter::all(), RouteFilter::all(), "", {"epsilon"}},
        {"source task",
         std::nullopt,
         RouteFilter::thread("t1"),
         RouteFilter::all(),
         "",
         {"alpha note", "beta"}},
        {"source unassigned",
         std::nullopt,
         RouteFilter::unassigned(),
         RouteFilter::all(),
         "",
         {"Gamma ALPHA", "delta"}},
        {"target task",
         std::nullopt,
         RouteFilter::all(),
         RouteFilter::thread("t2"),
         "",
         {"Gamma ALPHA", "alpha note"}},
        {"both sides", std::nullopt, RouteFilter::thread("t1"), RouteFilter::thread("t1"), "", {"beta"}},
        {"search ignores case",
         std::nullopt,
         RouteFilter::all(),
         RouteFilter::all(),
         "alpha",
         {"Gamma ALPHA", "alpha note"}},
        {"search and status",
         CaptureStatus::failed,
         RouteFilter::all(),
         RouteFilter::all(),
         "ALPHA",
         {"Gamma ALPHA"}},
        {"search in task titles",
         std::nullopt,
         RouteFilter::all(),
         RouteFilter::all(),
         "task one",
         {"alpha note", "beta"}},
        {"search of spaces",
         std::nullopt,
         RouteFilter::all(),
         RouteFilter::all(),
         "   ",
         {"Gamma ALPHA", "alpha note", "beta", "delta"}},
        {"archived and search",
         CaptureStatus::archived,
         RouteFilter::all(),
         RouteFilter::all(),
         "eps",
         {"epsilon"}},
        {"no match", std::nullopt, RouteFilter::title("nothing"), RouteFilter::all(), "", {}},
    };
    // Filters persist between rounds, so each round sets all four. Three go to the state and the
    // search text goes to the store.
    for (const auto &c : cases) {
        inbox.setStatusFilter(c.status);
        inbox.setSourceFilter(c.source);
        inbox.setTargetFilter(c.target);
        store->setSearchText(c.search);
        EXPECT_EQ(sortedTexts(inbox.visibleCaptures()), c.expected) << c.name;
    }
    // The store's order stays: most recently updated first.
    inbox.setStatusFilter(std::nullopt);
    // The last row left a title filter that matches nothing, so without this reset the list below
    // would be empty.
    inbox.setSourceFilter(RouteFilter::all());
    inbox.setTargetFilter(RouteFilter::all());
    store->setSearchText(QString());
    QStringList order;
    for (const CaptureItem &capture : inbox.visibleCaptures()) {
        order.append(capture.text);
    }
    // Beta was queued before Gamma was saved, so its delivery does not lift it above Gamma. Alpha
    // note was not touched after its save and comes last. Epsilon is newer than all four but
    // archived.
    EXPECT_EQ(order, (QStringList{"delta", "Gamma ALPHA", "beta", "alpha note"}));
}

TEST_F(InboxStateTest, RouteFilterOptionsWalkTheCapturesOnce) {
    // The long id shows how an option's title shortens ids, and t2 shows that a short one stays
    // whole.
    listTasks({task("thread-one-long-id", "Cached title"), task("t2", "Two")});
    saveIdea("older", QStringLiteral("thread-one-long-id"));
    saveIdea("newer", QStringLiteral("thread-one-long-id"));
    saveIdea("no route");
    store->setSource(std::nullopt);
    store->setTarget(std::nullopt);
    store->setDraftText(QStringLiteral("a draft from t2"));
    // This is the only capture with t2 as its source, so the t2 option below proves that archived
    // ideas count towards the options.
    const QUuid archived = saveIdea("archived one", QStringLiteral("t2"));
    store->archive(archived);

    InboxState &inbox = makeState();
    const QList<RouteFilterOption> options = inbox.routeFilterOptions(true);
    // Four saved ideas give three options, because "older" and "newer" share a task. Options
    // follow the captures, newest first, except that Unassigned goes last: "no route" is newer
    // than both of them and still comes after their task.
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options.at(0).filter, RouteFilter::thread("t2"));
    EXPECT_EQ(options.at(0).title, "Two — No project directory · t2");
    EXPECT_EQ(options.at(1).filter, RouteFilter::thread("thread-one-long-id"));
    // The id is cut to its first eight characters, so "thread-one-long-id" becomes "thread-o".
    EXPECT_EQ(options.at(1).title, "Cached title — No project directory · thread-o");
    EXPECT_EQ(options.at(2).filter, RouteFilter::unassigned());
    EXPECT_EQ(options.at(2).title, "Unassigned");
}

TEST(InboxStateRules, RouteFilterOptionsFromSnapshots) {
    // Fills only the source side of a capture. The target side keeps its defaults, so the expected
    // options can come only from the source id and title.
    const auto capture = [](const char *text, CaptureStatus status, std::optional<QString> id,
                            std::optional<QString> title) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.text = QString::fromUtf8(text);
        item.status = status;
        item.sourceThreadID = std::move(id);
        item.sourceTitle = std::move(title);
        return item;
    };
    // The draft gives no option, so d1 is missing below. "  word  " is trimmed, and an empty id
    // counts as none, so the first two non-draft captures share one title option. The blank title
    // of abc gives way to the title from the contexts. xyz is in no context and takes the first
    // title met, "First", not "Second". The last two have neither id nor title and share one
    // Unassigned entry.
    const QList<CaptureItem> captures = {
        capture("draft", CaptureStatus::draft, QStringLiteral("d1"), std::nullopt),
        capture("titled", CaptureStatus::saved, std::nullopt, QStringLiteral("  word  ")),
        capture("same word", CaptureStatus::queued, QStringLiteral(""), QStringLiteral("word")),
        capture("blank title", CaptureStatus::saved, QStringLiteral("abc"), QStringLiteral("  ")),
        capture("newer wins", CaptureStatus::saved, QStringLiteral("xyz"), QStringLiteral(" First ")),
        capture("older loses", CaptureStatus::saved, QStringLiteral("xyz"), QStringLiteral("Second")),
        capture("unassigned 1", CaptureStatus::saved, std::nullopt, std::nullopt),
        capture("unassigned 2", CaptureStatus::failed, QStringLiteral(""), QStringLiteral(" ")),
    };
    const QList<WorkContextItem> contexts = {
        {"abc", "Task ABC", std::nullopt, std::nullopt, false, false, {}}};
    const QList<RouteFilterOption> options = InboxState::buildRouteFilterOptions(captures, contexts, true);
    const QList<RouteFilterOption> expected = {
        {RouteFilter::title("word"), "word"},
        {RouteFilter::thread("abc"), "Task ABC — No project directory · abc · Unavailable"},
        {RouteFilter::thread("xyz"), "First · xyz"},
        {RouteFilter::unassigned(), "Unassigned"},
    };
    EXPECT_EQ(options, expected);
    // Options come from captures alone. With none there is not even an Unassigned entry, although
    // a context is known.
    EXPECT_TRUE(InboxState::buildRouteFilterOptions({}, contexts, false).isEmpty());
    // The title filter matches the bare word on captures without a task id.
    const QList<CaptureItem> titled =
        InboxState::filterVisible(captures, std::nullopt, RouteFilter::title("word"), RouteFilter::all());
    // The two are "titled", with no id at all, and "same word", with an empty one.
    ASSERT_EQ(titled.size(), 2);
}

TEST_F(InboxStateTest, LayoutFollowsTheStoredSetting) {
    InboxState &inbox = makeState();
    // With nothing stored yet, the layout is three columns.
    EXPECT_EQ(inbox.layout(), InboxLayout::three);
    inbox.setLayout(InboxLayout::sidebar);
    EXPECT_EQ(settings.defaults().string(InboxLayouts::preferenceKey), "sidebar");
    EXPECT_EQ(inbox.layout(), InboxLayout::sidebar);

    // The settings window writes the same key; the inbox follows at once.
    QSignalSpy changed(&inbox, &InboxState::layoutChanged);
    // Written past the state, straight into the settings. The next line reads the layout without
    // running the event loop, so the change has to arrive synchronously.
    settings.defaults().setValue(InboxLayouts::preferenceKey, QStringLiteral("bottom"));
    EXPECT_EQ(inbox.layout(), InboxLayout::bottom);
    // An unknown value falls back to three columns, while layoutRaw() still returns the stored
    // word. The spy was created after setLayout(), so its two signals are the switch to bottom and
    // this fallback.
    settings.defaults().setValue(InboxLayouts::preferenceKey, QStringLiteral("mosaic"));
    EXPECT_EQ(inbox.layout(), InboxLayout::three);
    EXPECT_EQ(inbox.layoutRaw(), "mosaic");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(InboxStateTest, SelectionComposingAndFocusStayConsistent) {
    const QUuid first = saveIdea("first");
    const QUuid second = saveIdea("second");
    InboxState &inbox = makeState();
    QSignalSpy focus(&inbox, &InboxState::composerFocusRequested);
    // A fresh presentation starts out composing. Selecting an idea and composing exclude each
    // other, and the steps below go through the changes in both directions.
    EXPECT_TRUE(presentation->isComposing());

    inbox.setSelectedCaptureID(first);
    EXPECT_FALSE(presentation->isComposing());
    EXPECT_EQ(inbox.selectedCapture()->text, "first");

    presentation->compose();
    EXPECT_EQ(inbox.selectedCaptureID(), std::nullopt);
    EXPECT_TRUE(presentation->isComposing());
    EXPECT_EQ(focus.count(), 1);

    // An idea that leaves the visible list is deselected.
    inbox.setSelectedCaptureID(second);
    // The search hides "second", and the selection is dropped during this call, without waiting
    // for the event loop.
    store->setSearchText(QStringLiteral("first"));
    EXPECT_EQ(inbox.selectedCaptureID(), std::nullopt);
    store->setSearchText(QString());

    inbox.setSelectedCaptureID(first);
    // Leads to the third situation: nothing is selected and nothing is being composed.
    inbox.backToList();
    EXPECT_EQ(inbox.selectedCaptureID(), std::nullopt);
    EXPECT_FALSE(presentation->isComposing());

    // Saving the draft selects the new idea and ends composing.
    presentation->compose();
    store->setDraftText(QStringLiteral("third"));
    inbox.saveDraft();
    ASSERT_TRUE(inbox.selectedCapture().has_value());
    EXPECT_EQ(inbox.selectedCapture()->text, "third");
    EXPECT_FALSE(presentation->isComposing());
    // A blank draft saves nothing and changes nothing.
    presentation->compose();
    // Whitespace and line breaks alone count as blank. Composing goes on, where a real save would
    // have ended it.
    store->setDraftText(QStringLiteral(" \n "));
    inbox.saveDraft();
    EXPECT_TRUE(presentation->isComposing());
}

TEST_F(InboxStateTest, ArchiveUndoAndRestoreAfterRestart) {
    const QUuid kept = saveIdea("kept");
    const QUuid gone = saveIdea("to archive");
    {
        InboxState &inbox = makeState();
        inbox.setSelectedCaptureID(gone);
        inbox.archiveCapture(gone);
        // Archiving takes the idea out of the visible list, so its selection goes with it.
        EXPECT_EQ(inbox.selectedCaptureID(), std::nullopt);
        EXPECT_EQ(inbox.lastArchivedCaptureID(), gone);
        EXPECT_EQ(store->notification()->message, "已归档，可立即撤销。");
        EXPECT_EQ(sortedTexts(inbox.visibleCaptures()), QStringList{"kept"});

        inbox.undoLastArchive();
        EXPECT_EQ(inbox.lastArchivedCaptureID(), std::nullopt);
        EXPECT_EQ(captureWithID(gone)->status, CaptureStatus::saved);
        EXPECT_EQ(sortedTexts(inbox.visibleCaptures()), (QStringList{"kept", "to archive"}));

        inbox.archiveCapture(gone);
        // The state is built on the current store and has to go before openStore() replaces that
        // store. The scope also ends the reference, which is dangling from here on.
        state.reset();
    }
    // After a restart (and with the undo offer gone) the archived chip still reaches it.
    openStore();
    InboxState &inbox = makeState();
    // The undo offer belongs to the state object and is not stored, so a new state starts without
    // one.
    EXPECT_EQ(inbox.lastArchivedCaptureID(), std::nullopt);
    EXPECT_EQ(sortedTexts(inbox.visibleCaptures()), QStringList{"kept"});
    inbox.setStatusFilter(CaptureStatus::archived);
    ASSERT_EQ(sortedTexts(inbox.visibleCaptures()), QStringList{"to archive"});
    inbox.setSelectedCaptureID(gone);
    inbox.restoreCapture(gone);
    EXPECT_EQ(captureWithID(gone)->status, CaptureStatus::saved);
    EXPECT_EQ(store->notification()->message, "已撤销归档。");
    // Under the archived filter, a restored idea no longer matches. It leaves the list and is
    // deselected, just as archiving does in the normal list.
    EXPECT_TRUE(inbox.visibleCaptures().isEmpty());
    EXPECT_EQ(inbox.selectedCaptureID(), std::nullopt);
    inbox.setStatusFilter(std::nullopt);
    EXPECT_EQ(sortedTexts(inbox.visibleCaptures()), (QStringList{"kept", "to archive"}));
    // The chip is the state's own filter. Using it leaves the store's status filter unset.
    EXPECT_EQ(store->statusFilter(), std::nullopt);
    Q_UNUSED(kept);
}

TEST_F(InboxStateTest, QueueAndRetryReachTheBridge) {
    listTasks({task("target-task", "Target")});
    const QUuid id = saveIdea("ship it", std::nullopt, QStringLiteral("target-task"));
    InboxState &inbox = makeState();

    bridge->setImmediateQueueOutcome(
        QueueDeliveryOutcome::failed(1, QStringLiteral("Codex could not be launched.")));
    inbox.queueCapture(id);
    // queueCapture() returns no result to wait on, so the test watches the capture's status. A
    // failed idea goes through the same call again as its retry, which is why two identical
    // deliveries are expected below.
    ASSERT_TRUE(waitUntil([&] { return captureWithID(id)->status == CaptureStatus::failed; }));
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    inbox.queueCapture(id);
    ASSERT_TRUE(waitUntil([&] { return captureWithID(id)->status == CaptureStatus::queued; }));
    const QList<FakeCodexBridge::QueueCall> expected = {{"ship it", "target-task", {}},
                                                        {"ship it", "target-task", {}}};
    EXPECT_EQ(bridge->queueCalls(), expected);

    // Copy-and-open hands the stored text over and shows the outcome.
    inbox.copyAndOpenCodex(id);
    ASSERT_TRUE(waitUntil([&] { return !copiedTexts.isEmpty(); }));
    EXPECT_EQ(copiedTexts, QStringList{"ship it"});
    EXPECT_EQ(store->notification()->message, "已复制并打开 Codex。");
}

TEST_F(InboxStateTest, EditRefusedDuringADeliverySaysSo) {
    listTasks({task("target-task", "Target")});
    const QUuid delivering = saveIdea("in flight", std::nullopt, QStringLiteral("target-task"));
    const QUuid edited = saveIdea("editable");
    InboxState &inbox = makeState();
    // No immediate outcome is set here, so the delivery stays open until completeQueue() and the
    // store remains busy in between.
    inbox.queueCapture(delivering);
    ASSERT_TRUE(store->isQueueing());
    // The refused edit is to a different idea from the one being delivered: an open delivery holds
    // up edits to other captures too.
    EXPECT_FALSE(inbox.changeText(edited, QStringLiteral("editable, changed"), QStringLiteral("editable")));
    ASSERT_TRUE(store->notification().has_value());
    EXPECT_EQ(store->notification()->kind, WrenNotificationKind::warning);
    // The message is looked up through L10n before it is compared, because the notification holds
    // the untranslated text.
    EXPECT_TRUE(L10n::text(store->notification()->message).contains("not saved"));
    EXPECT_EQ(captureWithID(edited)->text, "editable");
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_TRUE(inbox.changeText(edited, QStringLiteral("editable, changed"), QStringLiteral("editable")));
}

TEST_F(InboxStateTest, UsageRefreshRunsOnlyOnScreenAndKeepsTheLastSnapshot) {
    InboxState &inbox = makeState();
    // Set before going on screen, so that the loop started there already runs at the short
    // interval.
    inbox.setUsageRefreshInterval(30ms);
    const CodexUsageSnapshot first{CodexUsageWindow{42, 300, std::nullopt}, std::nullopt};
    nextUsage = first;
    inbox.setOnScreen(true);
    // Both conditions are needed: the count shows that a read has begun, and the loading flag that
    // its result has arrived.
    ASSERT_TRUE(waitUntil([&] { return usageReads >= 1 && !inbox.usageLoading(); }));
    EXPECT_EQ(inbox.usage(), first);

    // A failed read keeps the old snapshot; the loop goes on.
    nextUsage.reset();
    ASSERT_TRUE(waitUntil([&] { return usageReads >= 3; }));
    EXPECT_EQ(inbox.usage(), first);

    inbox.setOnScreen(false);
    ASSERT_TRUE(waitUntil([&] { return !inbox.usageLoading(); })); // a read in flight ends
    // Taken only after a running read has ended, so that the count can change only if a new read
    // starts while hidden.
    const int readsWhenHidden = usageReads;
    // Several refresh intervals: a read still scheduled would have fallen due before this.
    ASSERT_TRUE(waitPastTimersDueWithin(120ms));
    EXPECT_EQ(usageReads, readsWhenHidden);
}

TEST_F(InboxStateTest, OneUsageReadAtATime) {
    // A read that waits until the test lets it finish.
    bool release = false;
    int reads = 0;
    InboxServices slow = services();
    // The flags are captured by reference and are declared before the state, so they outlive it
    // and the read it runs.
    slow.readUsage = [&]() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
        ++reads;
        while (!release) {
            co_await QCoro::sleepFor(5ms);
        }
        co_return CodexUsageSnapshot{std::nullopt, CodexUsageWindow{1, std::nullopt, std::nullopt}};
    };
    InboxState inbox(*store, *presentation, slow);
    // The read begins during the call itself, so loading is already true on the next line. The
    // task is kept so that it can be awaited after the release.
    auto firstRead = inbox.refreshUsage();
    EXPECT_TRUE(inbox.usageLoading());
    // The second refresh has to finish while the first is still held back. If it waited for the
    // first, the test would hang here, because release is set only afterwards.
    runTask(inbox.refreshUsage());
    EXPECT_EQ(reads, 1);
    release = true;
    runTask(std::move(firstRead));
    EXPECT_FALSE(inbox.usageLoading());
    EXPECT_TRUE(inbox.usage().has_value());
}

TEST_F(InboxStateTest, StatusLineAndActivityColour) {
    listTasks({task("target-task", "Target")});
    const QUuid id = saveIdea("one", std::nullopt, QStringLiteral("target-task"));
    InboxState &inbox = makeState();
    // Clears any notification left from setting up, since one would change the idle colour.
    store->setNotification(std::nullopt);
    EXPECT_EQ(inbox.agentStatusText(), "This Mac · 1 idea");
    EXPECT_EQ(inbox.agentStatusColor(), InboxState::ActivityColor::mint);
    // Even a success notification turns the colour to warning.
    store->setNotification(WrenNotification::make(WrenNotificationKind::success, QStringLiteral("x")));
    EXPECT_EQ(inbox.agentStatusColor(), InboxState::ActivityColor::warning);
    // A running delivery takes precedence over the notification in both text and colour. Once it
    // completes, the colour returns to warning, not to mint.
    inbox.queueCapture(id);
    EXPECT_EQ(inbox.agentStatusText(), "Delivering");
    EXPECT_EQ(inbox.agentStatusColor(), InboxState::ActivityColor::accent);
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_EQ(inbox.agentStatusColor(), InboxState::ActivityColor::warning);
}
