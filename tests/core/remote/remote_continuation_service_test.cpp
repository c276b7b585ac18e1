/*
 * Runs the service loop against an in-memory cloud store and looks at the results through the eyes
 * of a phone. Service and phone have separate transports over the same server and container, so
 * whatever the phone fetches has really gone through the store. A pass lists the Codex tasks and
 * publishes them, then reads the commands, has them queued and publishes their results; start()
 * begins a pass at once and the interval separates it from the next. Tests wait with waitUntil()
 * for an effect of a pass before checking the rest.
 */
#include "remote/remote_continuation_service.h"

#include "platform/cloud/memory_cloud_database.h"
#include "platform/uuid.h"
#include "remote/cloud_remote_transport.h"
#include "remote_test_support.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString container = QStringLiteral("iCloud.test.remote");
const QUuid executorId = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
const QUuid otherExecutor = QUuid::fromString(QStringLiteral("99999999-9999-4999-8999-999999999999"));
// The task of the fixture session file, whose last reply was written at 2025-05-07T17:24:29Z.
const QString repliedTask = QStringLiteral("5973b6c0-94b8-487b-a530-2aeb6098ae0e");
// No session file is written for this task, so its published snapshot has an empty reply.
const QString silentTask = QStringLiteral("019A0000-0000-7000-8000-000000000002");
const QString fixtureRelative =
    QStringLiteral("2025/05/07/rollout-2025-05-07T17-24-21-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
// Must equal the last reply in the fixture session file; a change to that file needs the same
// change here.
const QString reply = QStringLiteral("Fixed: the parser now\naccepts empty input.");

// Uses the parser of the session reader, so test times and reply times are read alike. The result
// is dereferenced unchecked: the text must be a valid timestamp.
QDateTime utc(const char *text) {
    return *CodexSessionReplyReader::parseTimestamp(QString::fromLatin1(text));
}

// The number is padded to twelve digits for the id and repeated in the text: 7 gives an id ending
// in 000000000007 and "message 7". A queued message therefore tells which command it came from.
// createdAt is explicit because order and reply matching depend on it.
RemoteCommand command(int n, const QString &thread, const QDateTime &createdAt,
                      const QUuid &executor = executorId) {
    return RemoteCommand{
        *Uuid::parse(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))),
        QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")),
        executor,
        thread,
        QStringLiteral("message %1").arg(n),
        std::nullopt,
        createdAt};
}

class RemoteContinuationServiceTest : public testing::Test {
protected:
    // The members below are initialised before this body runs, so the sessions folder and the
    // bridge can be filled here. Tests that need other threads replace them afterwards.
    RemoteContinuationServiceTest() {
        const QString file = sessions + u'/' + fixtureRelative;
        QDir().mkpath(QFileInfo(file).path());
        writeFile(file, fixtureBytes(QStringLiteral("remote/sessions/") + fixtureRelative));
        bridge->setImmediateThreads(QList<WorkContextItem>{
            WorkContextItem{repliedTask, QStringLiteral("Parser"), QStringLiteral("/home/u/parser"),
                            std::nullopt, false, true, utc("2025-05-07T17:30:00Z")},
            WorkContextItem{silentTask, QStringLiteral("Quiet"), std::nullopt, std::nullopt, false, true,
                            utc("2025-05-06T08:00:00Z")},
        });
        bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    }

    // The interval chooses the kind of test: an hour leaves only the first pass, a few
    // milliseconds give many.
    std::unique_ptr<RemoteContinuationService> makeService(std::chrono::milliseconds interval) {
        auto service =
            RemoteContinuationService::create(executorId, bridge, transport, ledgerPath, sessions, interval);
        EXPECT_TRUE(service.has_value());
        return service ? std::move(*service) : nullptr;
    }

    // Makes a fresh fetch through the phone, so two calls in a row may see different passes. It
    // gives nullopt until a result has been published, and callers use -> only after waiting for
    // one.
    std::optional<RemoteCommandResult> resultFor(const RemoteCommand &sent) {
        const auto results = runTask(phone.fetchResults({sent.id}));
        return results.isEmpty() ? std::nullopt : std::optional(results.first());
    }

    // The order matters: both paths are built from home, and both transports take the server,
    // which must exist first.
    TempHome home;
    QString sessions = home.filePath(QStringLiteral("sessions"));
    QString ledgerPath = home.filePath(QStringLiteral("ledger/executor-ledger.json"));
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    std::shared_ptr<CloudRemoteTransport> transport =
        std::make_shared<CloudRemoteTransport>(std::make_shared<MemoryCloudDatabase>(server, container));
    // The phone: another device on the same account.
    CloudRemoteTransport phone{std::make_shared<MemoryCloudDatabase>(server, container)};
};

} // namespace

TEST_F(RemoteContinuationServiceTest, FirstPassPublishesTasksAndAnswersCommandsOldestFirst) {
    // Ids and times run in opposite directions: command 1 is eight seconds younger than command 2.
    // Sorting by id would give 1, 2, 3 instead of the expected 2, 1, 3.
    const RemoteCommand later = command(1, repliedTask, utc("2025-05-07T17:24:28Z"));
    const RemoteCommand earlier = command(2, repliedTask, utc("2025-05-07T17:24:20Z"));
    const RemoteCommand afterReply = command(3, repliedTask, utc("2025-05-07T17:25:00Z"));
    const RemoteCommand elsewhere = command(4, repliedTask, utc("2025-05-07T17:24:00Z"), otherExecutor);
    const RemoteCommand refused = command(5, QStringLiteral("not-a-task"), utc("2025-05-07T17:24:10Z"));
    // Sent in mixed order, so the order of arrival cannot produce the expected queue either.
    for (const RemoteCommand &sent : {later, refused, afterReply, elsewhere, earlier}) {
        ASSERT_TRUE(runTask(phone.sendCommand(sent)));
    }

    // A long pause: everything below comes from the pass that start() runs at once.
    auto service = makeService(1h);
    service->start();
    // This is the youngest command for this executor. Commands are handled oldest first, so once
    // its result is there the others have been dealt with.
    ASSERT_TRUE(waitUntil([&] { return resultFor(afterReply).has_value(); }));

    const auto threads = runTask(phone.fetchThreads());
    ASSERT_TRUE(threads);
    EXPECT_EQ(*threads, (QList<RemoteThreadSnapshot>{
                            RemoteThreadSnapshot{repliedTask, QStringLiteral("Parser"),
                                                 QStringLiteral("/home/u/parser"), reply,
                                                 utc("2025-05-07T17:30:00Z"), executorId},
                            RemoteThreadSnapshot{silentTask, QStringLiteral("Quiet"), std::nullopt, QString(),
                                                 utc("2025-05-06T08:00:00Z"), executorId},
                        }));

    QStringList queued;
    for (const auto &call : bridge->queueCalls()) {
        queued.append(call.message);
    }
    // Command 4 is the oldest but belongs to another executor, and command 5 names no valid task.
    // Neither reaches the bridge.
    EXPECT_EQ(queued, (QStringList{QStringLiteral("message 2"), QStringLiteral("message 1"),
                                   QStringLiteral("message 3")}));
    EXPECT_EQ(resultFor(earlier)->state, RemoteDeliveryState::delivered);
    EXPECT_EQ(resultFor(earlier)->reply, reply);
    // The reply of 17:24:29 is one second younger than this command of 17:24:28, so it counts as
    // an answer to it. The command of 17:25:00 comes after it and gets none.
    EXPECT_EQ(resultFor(later)->reply, reply);
    // No reply was written after this command.
    EXPECT_EQ(resultFor(afterReply)->reply, std::nullopt);
    // Commands for other executors and refused ones get no result at all, so the phone sees
    // nothing instead of a failed state.
    EXPECT_FALSE(resultFor(elsewhere));
    EXPECT_FALSE(resultFor(refused));
    service->stop();
}

TEST_F(RemoteContinuationServiceTest, LaterPassesRepublishResultsWithoutQueueingAgain) {
    const RemoteCommand sent = command(1, silentTask, utc("2025-05-07T17:24:28Z"));
    ASSERT_TRUE(runTask(phone.sendCommand(sent)));
    auto service = makeService(20ms);
    service->start();
    service->start();
    ASSERT_TRUE(waitUntil([&] { return resultFor(sent).has_value(); }));
    const QDateTime first = resultFor(sent)->updatedAt;

    // A newer updatedAt under the same id shows that a later pass published the result again,
    // while the call count below stays at 1 because the repeat is answered from the ledger.
    ASSERT_TRUE(waitUntil([&] { return resultFor(sent)->updatedAt > first; }));
    EXPECT_EQ(resultFor(sent)->state, RemoteDeliveryState::delivered);
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    // One loop, however often start() was called: each pass lists the tasks once, before the commands.
    service->stop();
    EXPECT_FALSE(service->isRunning());
}

TEST_F(RemoteContinuationServiceTest, PassesGoOnWhenEveryExchangeFails) {
    server->setFailure(MemoryCloudServer::Operation::accountStatus, CloudDatabaseError::storageFailure);
    bridge->setImmediateThreads(std::unexpected(CodexBridgeError::invalidResponse()));
    auto service = makeService(10ms);
    service->start();
    // The third listing can begin only after two whole passes. That is why at least two account
    // requests are certain at this point: the third pass may not have reached the store yet.
    ASSERT_TRUE(waitUntil([&] { return bridge->listThreadsCallCount() >= 3; }));
    EXPECT_GE(server->requestCount(MemoryCloudServer::Operation::accountStatus), 2);
    EXPECT_TRUE(service->isRunning());

    // Once the store answers again, the next pass does its work.
    const RemoteCommand sent = command(1, silentTask, utc("2025-05-07T17:24:28Z"));
    // The failure is lifted before the phone sends, since the phone uses the same server. The
    // thread listing keeps failing, so the result below also shows that commands are handled in a
    // pass whose listing failed.
    server->setFailure(MemoryCloudServer::Operation::accountStatus, std::nullopt);
    ASSERT_TRUE(runTask(phone.sendCommand(sent)));
    ASSERT_TRUE(waitUntil([&] { return resultFor(sent).has_value(); }));
    service->stop();
}

TEST_F(RemoteContinuationServiceTest, StartRunsOneLoopAndStopEndsIt) {
    // With no immediate answer the listing stays open, which holds the first pass in the middle
    // until the test completes it.
    bridge->setImmediateThreads(std::nullopt);
    auto service = makeService(1ms);
    service->stop();
    EXPECT_FALSE(service->isRunning());

    service->start();
    service->start();
    // Checked without waiting: start() runs up to the listing before it returns, and the second
    // call adds no second one.
    ASSERT_EQ(bridge->pendingListThreads(), 1);
    service->stop();
    // The pass that was running finishes; no further pass follows it.
    bridge->completeListThreads(QList<WorkContextItem>{});
    // The listing comes before the commands in a pass, so this request shows that the pass went on
    // to its end part although stop() had been called.
    ASSERT_TRUE(
        waitUntil([&] { return server->requestCount(MemoryCloudServer::Operation::zoneChanges) >= 1; }));

    // A second service with the same pause, started afterwards, passes three
    // times; a loop the first one had kept would have woken before it.
    auto otherBridge = std::make_shared<FakeCodexBridge>();
    otherBridge->setImmediateThreads(QList<WorkContextItem>{});
    // The observer has its own bridge and ledger and shares only the store and the sessions, so
    // its passes do not count on the first bridge.
    auto observer =
        RemoteContinuationService::create(executorId, otherBridge, transport,
                                          home.filePath(QStringLiteral("other/ledger.json")), sessions, 1ms);
    ASSERT_TRUE(observer);
    (*observer)->start();
    ASSERT_TRUE(waitUntil([&] { return otherBridge->listThreadsCallCount() >= 3; }));
    (*observer)->stop();
    // Still the one listing from before stop().
    EXPECT_EQ(bridge->listThreadsCallCount(), 1);

    // Started again, a new loop begins at once.
    service->start();
    EXPECT_EQ(bridge->listThreadsCallCount(), 2);
    service->stop();
    // The new pass is waiting at its listing; completing it after stop() lets it finish with no
    // further pass behind it.
    bridge->completeListThreads(QList<WorkContextItem>{});
}

TEST_F(RemoteContinuationServiceTest, DamagedLedgerStopsCreation) {
    QDir().mkpath(QFileInfo(ledgerPath).path());
    // Valid JSON, but the state is not a known one. The service passes on the ledger error from
    // its creation and leaves the bytes as they were.
    writeFile(ledgerPath, "{\"x\":{\"state\":\"sent\"}}");
    const auto service =
        RemoteContinuationService::create(executorId, bridge, transport, ledgerPath, sessions, 1h);
    ASSERT_FALSE(service);
    EXPECT_EQ(service.error(), RemoteLedgerError::undecodable);
    EXPECT_EQ(fileBytes(ledgerPath), "{\"x\":{\"state\":\"sent\"}}");
}
