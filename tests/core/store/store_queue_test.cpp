/*
 * Follows an idea from the composer or the inbox through its delivery to Codex and checks the
 * record, the delivery attempts, the notification and the composer at each stage. The fake bridge
 * holds a call open until the test calls completeQueue(), which makes the time in flight a state
 * that can be inspected. A capture is stored as queueing before the bridge is called, and its
 * outcome is later stored together with an attempt. Tests that need seeded rows write them to the
 * file and call open() again, which replaces the store that SetUp made.
 */
#include "store_fixture.h"

#include <QSignalSpy>

namespace {

const QString taskA = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString taskB = QStringLiteral("22222222-2222-2222-2222-222222222222");
// A diagnostic the store keeps word for word as the last error; other output is replaced with a
// fixed sentence.
const QString launchFailed = QStringLiteral("Codex could not be launched.");

} // namespace

class QueueTest : public StoreTest {
protected:
    // Every test starts with an open store, two listed tasks and taskA as the target, so
    // startQueue() can be called straight away.
    void SetUp() override {
        open();
        refreshWith(QList<WorkContextItem>{task(taskA, 20), task(taskB, 10)});
        store->setTarget(taskA);
    }

    // Starts queueing the composer; the bridge call waits for the test.
    QCoro::Task<void> startQueue(const QString &text) {
        store->setDraftText(text);
        // The coroutine runs up to the bridge call before it returns, so the two checks below
        // already see the delivery in flight.
        auto delivery = store->queueCurrent();
        EXPECT_TRUE(store->isQueueing());
        EXPECT_EQ(bridge->pendingQueues(), 1);
        return delivery;
    }
};

TEST_F(QueueTest, TheCaptureIsQueueingOnDiskBeforeCodexIsCalled) {
    // What the file holds at the moment the bridge is called.
    QList<Capture> onDiskAtCall;
    // Starts with a value of its own, so that the nullopt expected later proves the setting was
    // read and found missing.
    std::optional<QString> crashCopyAtCall = QStringLiteral("not read");
    bridge->onQueueCall = [&](const FakeCodexBridge::QueueCall &) {
        // Reads through a separate connection, so it sees committed rows only, not a change still
        // pending in the store.
        const auto onDisk = fileView();
        for (const Capture *row : onDisk->captures()) {
            // Copied, because the rows belong to onDisk, which is gone when the hook returns.
            onDiskAtCall << *row;
        }
        crashCopyAtCall = settingOnDisk("draftRecoveryBuffer");
    };
    auto delivery = startQueue("  ship it  ");
    ASSERT_EQ(bridge->queueCalls().size(), 1);
    // The text goes out with its blanks, exactly as typed.
    EXPECT_EQ(bridge->queueCalls().first(), (FakeCodexBridge::QueueCall{"  ship it  ", taskA, {}}));
    ASSERT_EQ(onDiskAtCall.size(), 1);
    const Capture saved = onDiskAtCall.first();
    EXPECT_EQ(saved.status(), CaptureStatus::queueing);
    EXPECT_EQ(saved.text, QStringLiteral("  ship it  "));
    EXPECT_EQ(saved.targetThreadID, taskA);
    EXPECT_EQ(saved.targetTitle, QStringLiteral("Task ") + taskA);
    // Once the capture is in the file the crash copy is no longer needed, and it is already gone
    // when Codex is called.
    EXPECT_EQ(crashCopyAtCall, std::nullopt);
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
}

TEST_F(QueueTest, AStoreKilledWhileCodexWaitsComesBackAsUnknownAndIsNeverResent) {
    auto delivery = startQueue("interrupted idea");
    const QUuid id = store->captures().first().id;

    // The process dies while the bridge waits: no outcome is ever applied.
    store.reset();
    // A new bridge starts with no recorded calls, so the check below that nothing was sent cannot
    // be confused by the first delivery.
    bridge = std::make_shared<FakeCodexBridge>();
    open();

    const auto recovered = item(id);
    ASSERT_TRUE(recovered.has_value());
    // Codex may or may not have received the message, so neither queued nor failed would be
    // truthful.
    EXPECT_EQ(recovered->status, CaptureStatus::unknown);
    EXPECT_EQ(recovered->lastError, LarkspurStore::interruptedDeliveryNotice());
    const auto recorded = attempts();
    ASSERT_EQ(recorded.size(), 1);
    // Start-up records the lost delivery under a method name of its own; a delivery that got an
    // outcome is recorded as "codex-cli".
    EXPECT_EQ(recorded.first().method, QStringLiteral("codex-cli-interrupted"));
    EXPECT_EQ(recorded.first().captureID, id);
    EXPECT_EQ(recorded.first().exitCode, std::nullopt);
    EXPECT_EQ(recorded.first().errorSummary, LarkspurStore::interruptedDeliveryNotice());

    // Lists the target again, so that the refusal comes from the unknown status and not from a
    // missing task.
    refreshWith(QList<WorkContextItem>{task(taskA)});
    runTask(store->queue(id));
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
    EXPECT_EQ(notificationText(), QStringLiteral("投递结果仍待确认，为避免重复消息未再次排队。"));

    // A second start-up writes nothing more.
    open();
    // The record is already unknown, so the second start finds no delivery left to settle.
    EXPECT_EQ(attempts().size(), 1);
}

TEST_F(QueueTest, EachOutcomeEndsWithItsStatusAttemptAndMessage) {
    const struct {
        const char *name;
        QueueDeliveryOutcome outcome;
        CaptureStatus status;
        // Expected both on the capture and as the error summary of its attempt.
        std::optional<QString> lastError;
        std::optional<qint64> exitCode;
        WrenNotificationKind kind;
        QString message;
        // The composer is emptied when the message was or may have been delivered; after a plain
        // failure the text stays for another try.
        bool composerCleared;
    } cases[] = {
        {"queued", QueueDeliveryOutcome::queued(0), CaptureStatus::queued, std::nullopt, 0,
         WrenNotificationKind::success, "已排入目标 Codex 任务的下一轮。", true},
        {"failed with raw output", QueueDeliveryOutcome::failed(2, "error: token=SECRET\nstack"),
         CaptureStatus::failed, "Codex could not queue the message.", 2, WrenNotificationKind::error,
         "排队失败，原文已保留。", false},
        {"failed with a diagnostic", QueueDeliveryOutcome::failed(std::nullopt, "  " + launchFailed),
         CaptureStatus::failed, launchFailed, std::nullopt, WrenNotificationKind::error,
         "排队失败，原文已保留。", false},
        {"unknown", QueueDeliveryOutcome::unknown("killed by signal 9"), CaptureStatus::unknown,
         "Codex did not confirm whether the message was queued before the timeout.", std::nullopt,
         WrenNotificationKind::warning, "投递结果待确认，已停止自动重试。", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store and its file, so attempts pile up and only the growth by one
        // can be checked.
        const qsizetype attemptsBefore = attempts().size();
        auto delivery = startQueue(QString::fromUtf8(c.name));
        // Read while the delivery is in flight, because a successful outcome clears the active
        // draft.
        const QUuid id = *store->activeDraftID();
        // Resumes the waiting delivery, which finishes before this call returns; the checks below
        // need no event loop.
        bridge->completeQueue(c.outcome);

        EXPECT_FALSE(store->isQueueing());
        const auto capture = item(id);
        ASSERT_TRUE(capture.has_value());
        EXPECT_EQ(capture->status, c.status);
        // The raw multi-line output and "killed by signal 9" both give way to fixed sentences,
        // while the launch diagnostic is kept with its leading blanks removed.
        EXPECT_EQ(capture->lastError, c.lastError);
        const auto recorded = attempts();
        ASSERT_EQ(recorded.size(), attemptsBefore + 1);
        EXPECT_EQ(recorded.last().method, QStringLiteral("codex-cli"));
        EXPECT_EQ(recorded.last().captureID, id);
        EXPECT_EQ(recorded.last().exitCode, c.exitCode);
        EXPECT_EQ(recorded.last().errorSummary, c.lastError);
        EXPECT_EQ(notificationKind(), c.kind);
        EXPECT_EQ(notificationText(), c.message);
        if (c.composerCleared) {
            EXPECT_EQ(store->draftText(), QString());
            EXPECT_EQ(store->activeDraftID(), std::nullopt);
            // The id has to leave the settings file too, not just memory, or the next start could
            // pick up a draft that has been delivered.
            EXPECT_EQ(settingOnDisk("activeDraftID"), std::nullopt);
        } else {
            EXPECT_EQ(store->draftText(), QString::fromUtf8(c.name));
            EXPECT_EQ(store->activeDraftID(), id);
            store->newCapture(); // settle the composer for the next case
        }
    }
}

TEST_F(QueueTest, AFailedCaptureInTheComposerIsReusedByTheNextQueue) {
    auto first = startQueue("retry me");
    const QUuid id = *store->activeDraftID();
    bridge->completeQueue(QueueDeliveryOutcome::failed(1, launchFailed));
    // The composer still holds the failed text and its id, so this call starts from the failed
    // record rather than from a new one.
    auto second = store->queueCurrent();
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    // One record after two deliveries: the retry did not leave a failed twin behind.
    EXPECT_EQ(store->captures().size(), 1);
    EXPECT_EQ(item(id)->status, CaptureStatus::queued);
}

struct InboxRetryCase {
    const char *name;
    QueueDeliveryOutcome outcome;
    const char *typedBeforeRetry; // nullptr: the composer is left as the failure left it
    const char *composerAfter;
    // Whether the composer is still tied to the failed capture once the retry has ended.
    bool stillTheIdeasDraft;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to be in the same
// namespace as the struct. Without it the parameter would be printed as raw bytes.
void PrintTo(const InboxRetryCase &c, std::ostream *out) {
    *out << c.name;
}

class InboxRetryOfTheComposersIdea : public QueueTest, public testing::WithParamInterface<InboxRetryCase> {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, because open() copies the value into the options of
        // the store.
        debounce = std::chrono::minutes(10); // a typed change waits unwritten through the retry
        QueueTest::SetUp();
    }
};

// The composer's failed idea delivered from the inbox: the composer no longer offers its text as
// unsent, unless the user changed it since, and then that text stays as an idea of its own.
TEST_P(InboxRetryOfTheComposersIdea, ReleasesTheComposerOnlyForTheTextDelivered) {
    const InboxRetryCase &c = GetParam();
    auto first = startQueue("retry double");
    const QUuid id = *store->activeDraftID();
    bridge->completeQueue(QueueDeliveryOutcome::failed(1, launchFailed));
    ASSERT_EQ(store->draftText(), QStringLiteral("retry double"));
    if (c.typedBeforeRetry) {
        // Appends to the composer only. With the long debounce the stored idea still reads "retry
        // double" when it is sent.
        store->setDraftText(store->draftText() + QString::fromUtf8(c.typedBeforeRetry));
    }

    // Goes through the inbox by id, not through the composer, although both refer to the same
    // capture at this point.
    auto retry = store->queue(id);
    bridge->completeQueue(c.outcome);
    EXPECT_EQ(item(id)->text, QStringLiteral("retry double"));
    EXPECT_EQ(store->draftText(), QString::fromUtf8(c.composerAfter));
    // An empty optional compares unequal to any id, so a released composer gives false.
    EXPECT_EQ(store->activeDraftID() == id, c.stillTheIdeasDraft);
    EXPECT_EQ(settingOnDisk(QStringLiteral("activeDraftID")).has_value(), c.stillTheIdeasDraft);

    // Whatever is left in the composer is a draft of its own, never written into the idea.
    store->flushDraft();
    EXPECT_EQ(item(id)->text, QStringLiteral("retry double"));
    const bool delivered = c.outcome.kind() == QueueDeliveryOutcome::Kind::queued;
    // The condition covers both tests before the question mark. Only changed text that was cut
    // loose from the idea counts, so QueuedChanged gives 1 and the other cases give 0.
    const int composerIdeas = store->draftText().isEmpty() || c.stillTheIdeasDraft ? 0 : 1;
    // An unconfirmed idea still counts as pending. UnconfirmedUnchanged and FailedAgain give 1 +
    // 0, QueuedChanged gives 0 + 1 and QueuedUnchanged gives 0.
    EXPECT_EQ(store->pendingCount(), (delivered ? 0 : 1) + composerIdeas);
    // The idea itself stays in the file whatever the outcome; QueuedChanged has a second record
    // for the extra text.
    EXPECT_EQ(fileView()->captures().size(), 1 + composerIdeas);
}

INSTANTIATE_TEST_SUITE_P(
    Queue, InboxRetryOfTheComposersIdea,
    testing::Values(InboxRetryCase{"QueuedUnchanged", QueueDeliveryOutcome::queued(0), nullptr, "", false},
                    InboxRetryCase{"UnconfirmedUnchanged", QueueDeliveryOutcome::unknown(launchFailed),
                                   nullptr, "", false},
                    InboxRetryCase{"FailedAgain", QueueDeliveryOutcome::failed(1, launchFailed), nullptr,
                                   "retry double", true},
                    InboxRetryCase{"QueuedChanged", QueueDeliveryOutcome::queued(0), " and more",
                                   "retry double and more", false}),
    [](const testing::TestParamInfo<InboxRetryCase> &info) { return std::string(info.param.name); });

TEST_F(QueueTest, WhileQueueingTheStoreRefusesEverythingElse) {
    // Written while the store from SetUp is still open; open() then builds a new one that reads
    // the row.
    seed({capture("saved one", CaptureStatus::saved, 5, taskA)});
    open();
    refreshWith(QList<WorkContextItem>{task(taskA, 20), task(taskB, 10)});
    store->setTarget(taskA);
    const QUuid savedID = store->captures().first().id;
    auto delivery = startQueue("in flight");
    // Snapshots taken in flight, so they include the queueing capture, and the later comparisons
    // show that no call touched any item.
    const auto capturesBefore = store->captures();
    const auto contextsBefore = store->contexts();
    QSignalSpy text(store.get(), &LarkspurStore::draftTextChanged);
    const int listingsBefore = bridge->listThreadsCallCount();

    // taskB is listed and the saved idea could normally be edited, so these calls are refused
    // because of the delivery and not because of their arguments.
    store->setSource(taskB);
    store->setTarget(taskB);
    store->setPinned(true, taskB);
    runTask(store->refreshThreads());
    EXPECT_FALSE(store->updateText(savedID, "edited"));
    EXPECT_FALSE(store->updateRoute(savedID, taskB, taskB));
    store->archive(savedID);
    EXPECT_EQ(store->saveCurrent(), std::nullopt);
    store->newCapture();
    store->discardActiveDraft();
    runTask(store->queue(savedID));
    runTask(store->queueCurrent());
    store->setDraftText("typed during delivery");
    // Even an empty batch is refused, so the caller gets an error to act on rather than a success
    // that did nothing.
    const auto applied = store->applySharedIdeas({});

    EXPECT_EQ(store->draftText(), QStringLiteral("in flight")); // the edit snapped back
    // One signal for the typed text and one for putting the old text back. The second is needed
    // for an input field to return to what is being sent.
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(store->sourceThreadID(), taskA);
    EXPECT_EQ(store->targetThreadID(), taskA);
    EXPECT_EQ(store->contexts(), contextsBefore);
    EXPECT_EQ(store->captures(), capturesBefore);
    EXPECT_EQ(bridge->listThreadsCallCount(), listingsBefore);
    // The one call is the delivery in flight; neither queue(savedID) nor the second queueCurrent()
    // reached the bridge.
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    ASSERT_FALSE(applied.has_value());
    // std::get throws if the error holds another alternative, so this checks the kind of error as
    // well as its value.
    EXPECT_EQ(std::get<IdeaSyncError>(applied.error()), IdeaSyncError::synchronizationInProgress);

    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_FALSE(store->isQueueing());
}

TEST_F(QueueTest, BootstrapDuringADeliveryLeavesItInFlight) {
    auto delivery = startQueue("still going");
    const QUuid id = *store->activeDraftID();
    // Lets a listing be answered at once, so that runTask() is not left waiting for the test to
    // complete one.
    bridge->setImmediateThreads(QList<WorkContextItem>{task(taskA)});
    runTask(store->bootstrap());
    // After a crash, start-up turns a queueing record into unknown. Here the delivery is still
    // alive, so doing the same would contradict the outcome to come.
    EXPECT_EQ(item(id)->status, CaptureStatus::queueing);
    EXPECT_TRUE(attempts().isEmpty());

    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_EQ(item(id)->status, CaptureStatus::queued);
    const auto recorded = attempts();
    ASSERT_EQ(recorded.size(), 1);
    // The only attempt is the regular one; no interrupted attempt was written beside it.
    EXPECT_EQ(recorded.first().method, QStringLiteral("codex-cli"));
}

TEST_F(QueueTest, ComposerRefusalsWarnAndSendNothing) {
    const struct {
        const char *name;
        QString text;
        std::optional<QString> target;
        QString message;
    } cases[] = {
        {"blank", " \n\t", taskA, "请先输入想法。"},
        {"no target", "idea", std::nullopt, "请先选择目标任务。"},
        {"target not listed", "idea", QStringLiteral("33333333-3333-3333-3333-333333333333"),
         "目标任务已不在 Codex 任务列表中。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An unlisted target can be set; it is refused only when the idea is queued.
        store->setTarget(c.target);
        store->setDraftText(c.text);
        runTask(store->queueCurrent());
        EXPECT_EQ(notificationText(), c.message);
        EXPECT_EQ(notificationKind(), WrenNotificationKind::warning);
        EXPECT_TRUE(bridge->queueCalls().isEmpty());
        EXPECT_FALSE(store->isQueueing());
        // A refusal leaves the text exactly as typed, blanks included.
        EXPECT_EQ(store->draftText(), c.text);
    }
    // The blank refusal cancelled the pending write but kept its crash copy.
    EXPECT_TRUE(fileView()->captures().isEmpty());
}

TEST_F(QueueTest, InboxQueueRefusesByStatusAndTarget) {
    Capture draft = capture("draft", CaptureStatus::draft, 1, taskA);
    Capture queued = capture("queued", CaptureStatus::queued, 2, taskA);
    Capture archived = capture("archived", CaptureStatus::archived, 3, taskA);
    Capture noTarget = capture("no target", CaptureStatus::saved, 4);
    // Failed ideas may be queued again, so only the missing task stands in the way.
    Capture goneTarget = capture("gone", CaptureStatus::failed, 5, QStringLiteral("gone-task"));
    Capture blank = capture("   ", CaptureStatus::saved, 6, taskA);
    seed({draft, queued, archived, noTarget, goneTarget, blank});
    open();
    // Lists taskA alone, which makes "gone-task" a target that no longer exists.
    refreshWith(QList<WorkContextItem>{task(taskA)});
    store->setNotification(std::nullopt);

    const struct {
        QUuid id;
        // nullopt means refused without a word, as for a blank text or an id that matches no
        // capture.
        std::optional<QString> message;
    } cases[] = {
        {draft.id, "这条想法当前不能再次排队。"},
        {queued.id, "这条想法当前不能再次排队。"},
        {archived.id, "这条想法当前不能再次排队。"},
        {noTarget.id, "这条想法没有目标任务。"},
        {goneTarget.id, "目标任务已失效，请复制原文后选择新的任务。"},
        {blank.id, std::nullopt},
        {QUuid::createUuid(), std::nullopt},
    };
    for (const auto &c : cases) {
        // Without this the message of the previous case would show up in the silent ones.
        store->setNotification(std::nullopt);
        runTask(store->queue(c.id));
        EXPECT_EQ(notificationText(), c.message);
    }
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
    // A refusal made before delivery starts must not alter the record; it stays failed and can be
    // queued again with another target.
    EXPECT_EQ(item(goneTarget.id)->status, CaptureStatus::failed);
}

TEST_F(QueueTest, InboxQueueSendsTheStoredTextAndKeepsTheComposer) {
    // Its target is taskB, unlike the composer's, so the call below shows which of the two was
    // used.
    Capture saved = capture(" saved text ", CaptureStatus::saved, 5, taskB);
    seed({saved});
    open();
    refreshWith(QList<WorkContextItem>{task(taskA), task(taskB)});
    store->setDraftText("composer text");
    std::optional<CaptureStatus> onDiskAtCall;
    bridge->onQueueCall = [&](const FakeCodexBridge::QueueCall &) {
        // The inbox path must commit the queueing status before calling Codex as well, or a crash
        // while waiting would leave the idea looking unsent.
        onDiskAtCall = fileView()->capture(saved.id)->status();
    };
    auto delivery = store->queue(saved.id);
    EXPECT_EQ(bridge->queueCalls().first(), (FakeCodexBridge::QueueCall{" saved text ", taskB, {}}));
    EXPECT_EQ(onDiskAtCall, CaptureStatus::queueing);
    bridge->completeQueue(QueueDeliveryOutcome::unknown(launchFailed));
    EXPECT_EQ(item(saved.id)->status, CaptureStatus::unknown);
    // The known diagnostic is kept for an unknown outcome too, not only for a failed one.
    EXPECT_EQ(item(saved.id)->lastError, launchFailed);
    EXPECT_EQ(store->draftText(), QStringLiteral("composer text"));
}

TEST_F(QueueTest, AFailedSaveRollsBackAndKeepsWhatTheUserTyped) {
    // Blocks INSERT alone, which is enough because the new text has no record yet.
    refuseWrites("Capture");
    store->setDraftText("precious words");
    EXPECT_EQ(store->saveCurrent(), std::nullopt);
    EXPECT_EQ(notificationText(), QStringLiteral("保存失败，内容仍保留在输入框中。"));
    EXPECT_EQ(notificationKind(), WrenNotificationKind::error);
    EXPECT_EQ(store->draftText(), QStringLiteral("precious words"));
    EXPECT_TRUE(store->captures().isEmpty());
    // The record was rolled back, so its id must not linger as the active draft.
    EXPECT_EQ(store->activeDraftID(), std::nullopt);
    // With no record in the file, the crash copy is the only place on disk that holds the words.
    EXPECT_EQ(settingOnDisk("draftRecoveryBuffer"), QStringLiteral("precious words"));

    runTask(store->queueCurrent());
    EXPECT_EQ(notificationText(), QStringLiteral("无法保存本地副本，未向 Codex 投递。"));
    // Without a local record a delivery could not be traced after a crash, so nothing is sent when
    // the first save fails.
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
    EXPECT_FALSE(store->isQueueing());
    EXPECT_EQ(store->draftText(), QStringLiteral("precious words"));

    allowWrites("Capture");
    // The text was kept in the composer, so saving again works without typing it anew.
    const auto id = store->saveCurrent();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(item(*id)->text, QStringLiteral("precious words"));
    EXPECT_EQ(item(*id)->status, CaptureStatus::saved);
    EXPECT_EQ(notificationText(), QStringLiteral("想法已保存到本地。"));
    EXPECT_EQ(store->draftText(), QString());
}

TEST_F(QueueTest, AnOutcomeThatCannotBeSavedIsReportedAsDeliveredOnlyWhenQueued) {
    const struct {
        const char *name;
        QueueDeliveryOutcome outcome;
        QString message;
        bool composerCleared;
    } cases[] = {
        {"queued", QueueDeliveryOutcome::queued(0), "投递完成，但本地状态保存失败。", true},
        {"failed", QueueDeliveryOutcome::failed(1, launchFailed),
         "排队失败，本地状态也未能保存；原文已保留。", false},
        {"unknown", QueueDeliveryOutcome::unknown(launchFailed),
         "投递结果待确认，本地状态未能保存；原文已保留，请先到目标任务确认。", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Releases whatever the previous case left in the composer, so that each case delivers a
        // capture of its own.
        store->newCapture();
        auto delivery = startQueue(QString::fromUtf8(c.name));
        const QUuid id = *store->activeDraftID();
        // Blocked only after the delivery has started: the queueing record is written already, and
        // it is the saving of the outcome that fails.
        refuseWrites("DeliveryAttempt");
        bridge->completeQueue(c.outcome);
        allowWrites("DeliveryAttempt");

        EXPECT_FALSE(store->isQueueing());
        EXPECT_EQ(notificationText(), c.message);
        EXPECT_EQ(notificationKind(), WrenNotificationKind::error);
        // Updates to the capture were not blocked, yet its status did not move: the status and the
        // attempt are saved together or not at all.
        EXPECT_EQ(item(id)->status, CaptureStatus::queueing); // settled as unknown at the next start
        // The composer is cleared only when Codex confirmed the message. In the other two cases
        // the text stays, since the file could not record what happened.
        EXPECT_EQ(store->draftText(), c.composerCleared ? QString() : QString::fromUtf8(c.name));
    }
    EXPECT_TRUE(attempts().isEmpty());
}

TEST_F(QueueTest, NewCaptureSavesOrForgetsTheComposer) {
    store->setDraftText("   ");
    // Even blank text gets a draft record when it is flushed, which gives the test an id to
    // follow.
    store->flushDraft();
    const QUuid blankDraft = *store->activeDraftID();
    // Blank text is not turned into a saved idea; the composer just lets go of its draft.
    store->newCapture();
    EXPECT_EQ(store->activeDraftID(), std::nullopt);
    EXPECT_EQ(item(blankDraft)->status, CaptureStatus::draft); // left as it was

    store->setDraftText("worth keeping");
    // Text that is not blank is saved on the way out, without the message that saveCurrent()
    // shows.
    store->newCapture();
    EXPECT_EQ(store->draftText(), QString());
    EXPECT_EQ(store->notification(), std::nullopt);
    // The clock runs well past the earlier writes, so the newest capture is first in the list.
    EXPECT_EQ(store->captures().first().status, CaptureStatus::saved);
    EXPECT_EQ(store->captures().first().text, QStringLiteral("worth keeping"));
}
