/*
 * Exercises the transport that carries task lists, commands and results between a computer and a
 * phone as cloud records. Two transports, each with its own in-memory database object, share one
 * MemoryCloudServer, so what one writes the other can read. The tests run each call to its end
 * with runTask, then look at the raw records, the request counts or the error that came back after
 * a failure was injected. Record names are built from the ids, which is why publishing the same id
 * twice touches a single record.
 */
#include "remote/cloud_remote_transport.h"

#include "platform/cloud/memory_cloud_database.h"
#include "platform/uuid.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

const QString container = QStringLiteral("iCloud.test.remote");
const QUuid executorId = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
const QUuid otherExecutor = QUuid::fromString(QStringLiteral("99999999-9999-4999-8999-999999999999"));

// Times are small offsets from one fixed instant, so tests can order records by plain numbers and
// compare decoded values exactly.
QDateTime at(int seconds) {
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

RemoteThreadSnapshot snapshot(const QString &id, int seconds, const QUuid &executor = executorId) {
    return RemoteThreadSnapshot{
        id, QStringLiteral("Task ") + id, std::nullopt, QStringLiteral("reply"), at(seconds), executor};
}

// The number fills the last twelve digits of the id, padded with zeros: 2 gives
// 00000000-0000-4000-8000-000000000002. Record names can therefore be written out in the tests,
// and calling this again with the same arguments gives an equal command to compare with.
RemoteCommand command(int n, int seconds, const QUuid &executor = executorId) {
    return RemoteCommand{
        *Uuid::parse(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))),
        QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")),
        executor,
        QStringLiteral("019a0000-0000-7000-8000-000000000001"),
        QStringLiteral("go %1").arg(n),
        std::nullopt,
        at(seconds)};
}

RemoteCommandResult result(const QUuid &id, RemoteDeliveryState state) {
    return RemoteCommandResult{id, state, std::nullopt, at(0)};
}

// None stands for success, so comparing with an expected error also fails when the call
// unexpectedly succeeds.
template <typename T>
std::optional<RemoteTransportError> errorOf(const std::expected<T, RemoteTransportError> &value) {
    return value ? std::nullopt : std::optional(value.error());
}

class CloudRemoteTransportTest : public testing::Test {
protected:
    // Reads the server directly, past both transports. A missing zone or record gives an empty
    // CloudRecord, so an empty recordType means that nothing is stored under that name.
    CloudRecord stored(const QString &name) const {
        const auto records = server->records(container, CloudRemoteTransport::zoneName());
        return records && records->contains(name) ? records->at(name) : CloudRecord{};
    }

    // Must stay above the two transports: members are initialised in order of declaration, and
    // both databases take this pointer.
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    CloudRemoteTransport transport{std::make_shared<MemoryCloudDatabase>(server, container)};
    // The phone: another device on the same account.
    CloudRemoteTransport phone{std::make_shared<MemoryCloudDatabase>(server, container)};
};

} // namespace

TEST_F(CloudRemoteTransportTest, PublishedTasksReadBackNewestFirstAndOverwriteByTaskId) {
    // An empty list succeeds without a single request, not even the account check.
    EXPECT_TRUE(runTask(transport.publishThreads({})));
    EXPECT_EQ(server->totalRequestCount(), 0);

    ASSERT_TRUE(runTask(
        transport.publishThreads({snapshot(QStringLiteral("t1"), 10), snapshot(QStringLiteral("t2"), 30),
                                  snapshot(QStringLiteral("t3"), 20, otherExecutor)})));
    const CloudRecord record = stored(QStringLiteral("thread-t1"));
    EXPECT_EQ(record.recordType, QStringLiteral("BriskletRemoteThread"));
    EXPECT_EQ(RemoteThreadSnapshot::decode(record.payload), snapshot(QStringLiteral("t1"), 10));

    // A task published again replaces its record; a task no longer listed stays.
    ASSERT_TRUE(runTask(transport.publishThreads({snapshot(QStringLiteral("t1"), 40)})));
    const auto threads = runTask(phone.fetchThreads());
    ASSERT_TRUE(threads);
    QStringList ids;
    for (const auto &thread : *threads) {
        ids.append(thread.id);
    }
    // After the second publish the times are t1 at 40, t2 at 30 and t3 at 20, hence this order;
    // with t1 still at 10 it would come last. t3 belongs to another executor and is listed all the
    // same, so tasks are not filtered by executor.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    // Four snapshots were published but t1 was written twice under one name, which leaves three
    // records.
    EXPECT_EQ(server->records(container, CloudRemoteTransport::zoneName())->size(), 3u);
}

TEST_F(CloudRemoteTransportTest, CommandsForThisExecutorComeOldestFirstAcrossPagesAndPastBadRecords) {
    // Small pages force the later fetch to follow the continuation from page to page.
    server->setPageSize(2);
    for (const RemoteCommand &sent :
         {command(1, 50), command(2, 10), command(3, 30, otherExecutor), command(4, 20)}) {
        ASSERT_TRUE(runTask(phone.sendCommand(sent)));
    }
    EXPECT_EQ(stored(QStringLiteral("command-00000000-0000-4000-8000-000000000001")).recordType,
              QStringLiteral("BriskletRemoteCommand"));
    // A damaged payload, a record of another type and an unreadable record are left out.
    server->putRecord(container,
                      CloudRecord{{CloudRemoteTransport::zoneName(), QStringLiteral("command-bad")},
                                  CloudRemoteTransport::commandType(),
                                  "{\"id\":1}",
                                  {}});
    // The payload is a valid command for this executor with the earliest time, so the record type
    // alone keeps it out; if it were let through, it would come first in the list.
    server->putRecord(container, CloudRecord{{CloudRemoteTransport::zoneName(), QStringLiteral("other")},
                                             QStringLiteral("SomethingElse"),
                                             command(5, 0).encoded(),
                                             {}});
    server->setRecordFailure(container, {CloudRemoteTransport::zoneName(), QStringLiteral("command-broken")},
                             CloudDatabaseError::unreadableRecord);

    const auto commands = runTask(transport.fetchCommands(executorId));
    ASSERT_TRUE(commands);
    // Command 3 is addressed to the other executor. The remaining times 10, 20 and 50 put the
    // commands in the order 2, 4, 1, which differs from the order of sending.
    ASSERT_EQ(commands->size(), 3);
    EXPECT_EQ((*commands)[0], command(2, 10));
    EXPECT_EQ((*commands)[1], command(4, 20));
    EXPECT_EQ((*commands)[2], command(1, 50));
    // Four commands and three odd entries make seven, and pages of two need four requests to cover
    // them.
    EXPECT_GE(server->requestCount(MemoryCloudServer::Operation::zoneChanges), 4);
}

TEST_F(CloudRemoteTransportTest, ResultsAreFetchedByIdInTheOrderAskedWithoutAnAccountCheck) {
    EXPECT_TRUE(runTask(transport.fetchResults({})).isEmpty());
    EXPECT_EQ(server->totalRequestCount(), 0);

    const QUuid first = command(1, 0).id;
    const QUuid second = command(2, 0).id;
    const QUuid missing = command(3, 0).id;
    ASSERT_TRUE(runTask(transport.publishResult(result(first, RemoteDeliveryState::delivered))));
    ASSERT_TRUE(runTask(transport.publishResult(result(second, RemoteDeliveryState::failed))));
    EXPECT_EQ(stored(QStringLiteral("result-00000000-0000-4000-8000-000000000002")).recordType,
              QStringLiteral("BriskletRemoteResult"));
    // Published again, the same record is updated in place.
    ASSERT_TRUE(runTask(transport.publishResult(result(second, RemoteDeliveryState::uncertain))));

    // The account is taken away after the results are written, because publishing needs one while
    // fetching by id does not.
    server->setAccount(CloudAccountStatus::noAccount, QString());
    // The answer follows the order of the ids asked for, not that of publishing. The unknown id is
    // left out without a placeholder, so callers must match results by id and not by position.
    EXPECT_EQ(runTask(phone.fetchResults({second, missing, first})),
              (QList<RemoteCommandResult>{result(second, RemoteDeliveryState::uncertain),
                                          result(first, RemoteDeliveryState::delivered)}));
}

TEST_F(CloudRemoteTransportTest, WithoutAnAccountEveryExchangeFailsBeforeAnyOtherRequest) {
    for (const CloudAccountStatus status :
         {CloudAccountStatus::noAccount, CloudAccountStatus::restricted,
          CloudAccountStatus::couldNotDetermine, CloudAccountStatus::temporarilyUnavailable}) {
        server->setAccount(status, QString());
        // An account problem is an IdeaSyncError inside the transport error, while the store's own
        // failures further down are CloudDatabaseError values.
        const RemoteTransportError unavailable = IdeaSyncError::unavailableAccount;
        EXPECT_EQ(errorOf(runTask(transport.fetchThreads())), unavailable);
        EXPECT_EQ(errorOf(runTask(transport.publishThreads({snapshot(QStringLiteral("t"), 0)}))),
                  unavailable);
        EXPECT_EQ(errorOf(runTask(transport.sendCommand(command(1, 0)))), unavailable);
        EXPECT_EQ(errorOf(runTask(transport.fetchCommands(executorId))), unavailable);
        EXPECT_EQ(
            errorOf(runTask(transport.publishResult(result(command(1, 0).id, RemoteDeliveryState::failed)))),
            unavailable);
    }
    // Both counts cover all four account states above: the account is checked before the zone or a
    // record is written.
    EXPECT_EQ(server->requestCount(MemoryCloudServer::Operation::saveZone), 0);
    EXPECT_EQ(server->requestCount(MemoryCloudServer::Operation::saveRecord), 0);

    // The store's own errors come back unchanged.
    server->setAccount(CloudAccountStatus::available, QStringLiteral("someone"));
    // The account check itself fails here. That has to surface as the storage failure and not be
    // reported as an unavailable account.
    server->setFailure(MemoryCloudServer::Operation::accountStatus, CloudDatabaseError::storageFailure);
    EXPECT_EQ(errorOf(runTask(transport.fetchThreads())),
              RemoteTransportError(CloudDatabaseError::storageFailure));
    // Cleared first, since otherwise the call would stop at the account check and never reach the
    // failing save.
    server->setFailure(MemoryCloudServer::Operation::accountStatus, std::nullopt);
    server->setFailure(MemoryCloudServer::Operation::saveRecord, CloudDatabaseError::storageFailure);
    EXPECT_EQ(errorOf(runTask(transport.sendCommand(command(1, 0)))),
              RemoteTransportError(CloudDatabaseError::storageFailure));
}

TEST_F(CloudRemoteTransportTest, ARecordThatCouldNotBeFetchedIsNeverOverwrittenNorCountedAsWritten) {
    const QUuid id = command(1, 0).id;
    ASSERT_TRUE(runTask(phone.publishResult(result(id, RemoteDeliveryState::delivered))));
    const CloudRecord before = stored(QStringLiteral("result-00000000-0000-4000-8000-000000000001"));

    // The fetch fails though the record exists: the create that follows loses
    // to the stored record, and that conflict is reported.
    server->setFailure(MemoryCloudServer::Operation::fetchRecord, CloudDatabaseError::storageFailure);
    // The caller sees the conflict from the save, not the storage failure of the fetch that came
    // before it.
    EXPECT_EQ(errorOf(runTask(transport.publishResult(result(id, RemoteDeliveryState::failed)))),
              RemoteTransportError(CloudDatabaseError::serverRecordChanged));
    EXPECT_EQ(stored(QStringLiteral("result-00000000-0000-4000-8000-000000000001")), before);

    // A list of tasks stops at the first conflict; the tasks before it stay written.
    ASSERT_TRUE(runTask(phone.publishThreads({snapshot(QStringLiteral("t2"), 0)})));
    // Fetching still fails at this point. t1 has no record yet, so creating it works; t2 collides
    // with the one the phone wrote; t3 is never tried. The three checks below follow that: t1 has
    // the new time 5, t2 keeps the phone's time 0, and t3 has no record.
    EXPECT_EQ(errorOf(runTask(transport.publishThreads({snapshot(QStringLiteral("t1"), 5),
                                                        snapshot(QStringLiteral("t2"), 5),
                                                        snapshot(QStringLiteral("t3"), 5)}))),
              RemoteTransportError(CloudDatabaseError::serverRecordChanged));
    EXPECT_EQ(RemoteThreadSnapshot::decode(stored(QStringLiteral("thread-t1")).payload),
              snapshot(QStringLiteral("t1"), 5));
    EXPECT_EQ(RemoteThreadSnapshot::decode(stored(QStringLiteral("thread-t2")).payload),
              snapshot(QStringLiteral("t2"), 0));
    EXPECT_TRUE(stored(QStringLiteral("thread-t3")).recordType.isEmpty());

    // A record that cannot be read is not replaced either.
    server->setFailure(MemoryCloudServer::Operation::fetchRecord, std::nullopt);
    // Fetching in general works again and just this one record is unreadable. The send must not
    // take that for a missing record it may replace, so it ends in the same conflict.
    server->setRecordFailure(
        container,
        {CloudRemoteTransport::zoneName(), QStringLiteral("command-00000000-0000-4000-8000-000000000002")},
        CloudDatabaseError::unreadableRecord);
    EXPECT_EQ(errorOf(runTask(transport.sendCommand(command(2, 0)))),
              RemoteTransportError(CloudDatabaseError::serverRecordChanged));
}
