/*
 * Runs remote commands through an executor and checks that no command is queued to Codex twice,
 * even after a failed write, a kill or a restart. The ledger file is the state that ties the tests
 * together: an entry is written as processing before Codex is called and becomes delivered, failed
 * or uncertain afterwards, and a second executor created over the same path answers from it. Tests
 * therefore compare three things after execute(): its answer, the calls the bridge received and
 * the exact ledger bytes. realBridgeFor() is used where the final arguments matter;
 * FakeCodexBridge is used where an outcome must be chosen or held back.
 */
#include "remote/remote_command_executor.h"

#include "platform/uuid.h"
#include "remote_test_support.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// command() puts this id into its commands and the executors are created with it, so a command
// passes the executor check unless a test overwrites executorID.
const QUuid executorId = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
const QString threadId = QStringLiteral("019a0000-0000-7000-8000-000000000001");

// The parsed id is dereferenced without a check, so it must be valid UUID text. Leaving out images
// gives nullopt, which is a different input from an empty list; both are tested.
RemoteCommand command(const QString &id, const QString &text,
                      std::optional<QStringList> images = std::nullopt) {
    return RemoteCommand{*Uuid::parse(id),
                         QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")),
                         executorId,
                         threadId,
                         text,
                         std::move(images),
                         QDateTime::currentDateTimeUtc()};
}

// lstat() reports on a symbolic link itself instead of its target. The mask keeps only the nine
// permission bits, and -1 for a failed call cannot equal any of the octal modes the tests expect.
int mode(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

using Result = std::expected<RemoteDeliveryState, RemoteExecutionError>;

// Builds the error side of Result in place, so a refusal can be compared with the answer of
// execute() in one EXPECT_EQ.
Result refused(RemoteContinuationError error) {
    return Result(std::unexpect, error);
}

class RemoteCommandExecutorTest : public testing::Test {
protected:
    // Creation already loads, rewrites or makes the ledger, so calling this again over the same
    // path plays the part of a restart. ASSERT_TRUE cannot be used in a function that returns a
    // value; a failure is recorded and null is returned.
    std::shared_ptr<RemoteCommandExecutor> makeExecutor(std::shared_ptr<CodexBridging> bridge) {
        auto executor = RemoteCommandExecutor::create(executorId, ledgerPath, std::move(bridge));
        EXPECT_TRUE(executor.has_value());
        return executor ? *executor : nullptr;
    }

    // Finds image folders by their name prefix, whatever follows it. An empty list after a command
    // shows that no image folder was left behind, or that none was made.
    QStringList imageFolders() const {
        return QDir(runtime.path())
            .entryList({QStringLiteral("BriskletImages-*")}, QDir::Dirs | QDir::Hidden);
    }

    // Members are initialised in this order, so the temporary home and runtime folder exist before
    // ledgerPath asks for the default path. Keep ledgerPath last.
    TempHome home;
    TempRuntimeFolder runtime;
    QString ledgerPath = RemoteCommandExecutor::defaultLedgerPath();
};

} // namespace

TEST_F(RemoteCommandExecutorTest, SameCommandTwiceRunsCodexOnceAndAnswersTheSameState) {
    FakeCodex codex;
    auto executor = makeExecutor(realBridgeFor(codex));
    // The id is given in lower case and the text has outer spaces and a line break: the ledger key
    // must come out in upper case, while the text must reach Codex untrimmed.
    const RemoteCommand sent =
        command(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), QStringLiteral(" hi \n"));

    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::delivered));
    EXPECT_EQ(codex.calls(), 1);
    // Calls are counted from 1 here, so this is the first one. Option and value share one argument
    // joined by an equals sign, which keeps the leading space and the line break inside the
    // message.
    EXPECT_EQ(codex.arguments(1),
              (QStringList{QStringLiteral("queue"), QStringLiteral("--thread=") + threadId,
                           QStringLiteral("--message= hi \n")}));
    // Kept for the comparison at the end, where two repeats and a reload must have left the same
    // bytes.
    const QByteArray ledger = fileBytes(ledgerPath);
    EXPECT_EQ(ledger, R"({"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"state":"delivered"}})");

    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::delivered));
    // A new executor over the same ledger answers from it too.
    auto restarted = makeExecutor(realBridgeFor(codex));
    EXPECT_EQ(runTask(restarted->execute(sent)), Result(RemoteDeliveryState::delivered));
    EXPECT_EQ(codex.calls(), 1);
    EXPECT_EQ(fileBytes(ledgerPath), ledger);
}

// Sends each command twice, with a different outcome waiting the second time, to show that the
// first outcome is final, failures included.
TEST_F(RemoteCommandExecutorTest, OutcomesBecomeFinalStatesThatRepeatsNeverQueueAgain) {
    struct Case {
        const char *name;
        QueueDeliveryOutcome outcome;
        RemoteDeliveryState state;
    };
    const Case cases[] = {
        {"queued", QueueDeliveryOutcome::queued(0), RemoteDeliveryState::delivered},
        {"failed", QueueDeliveryOutcome::failed(2, QStringLiteral("x")), RemoteDeliveryState::failed},
        {"unknown", QueueDeliveryOutcome::unknown(QStringLiteral("x")), RemoteDeliveryState::uncertain},
    };
    auto bridge = std::make_shared<FakeCodexBridge>();
    auto executor = makeExecutor(bridge);
    // Serves both as the last digit of the command id and as the number of queue calls expected so
    // far.
    int n = 0;
    for (const Case &c : cases) {
        bridge->setImmediateQueueOutcome(c.outcome);
        const RemoteCommand sent =
            command(QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(++n), QStringLiteral("go"));
        EXPECT_EQ(runTask(executor->execute(sent)), Result(c.state)) << c.name;
        // The repeat would succeed if it reached the bridge. For the failed and unknown cases a
        // second queueing would thus change the answer to delivered, and for all three it would
        // push the call count above n.
        bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        EXPECT_EQ(runTask(executor->execute(sent)), Result(c.state)) << c.name;
        EXPECT_EQ(bridge->queueCalls().size(), n) << c.name;
    }
    // One ledger holds the three entries in key order, each still in the state of its first run.
    EXPECT_EQ(fileBytes(ledgerPath), R"({"00000000-0000-4000-8000-000000000001":{"state":"delivered"},)"
                                     R"("00000000-0000-4000-8000-000000000002":{"state":"failed"},)"
                                     R"("00000000-0000-4000-8000-000000000003":{"state":"uncertain"}})");
}

TEST_F(RemoteCommandExecutorTest, RepeatWhileCodexWorksAnswersProcessingAndACrashThenLeavesUncertain) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    auto executor = makeExecutor(bridge);
    const RemoteCommand sent =
        command(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), QStringLiteral("go"));

    // No outcome is set on the bridge, so this task stays open. execute() has already run as far
    // as the queue call when it returns, which is why the pending count can be checked without
    // waiting.
    auto first = executor->execute(sent);
    ASSERT_EQ(bridge->pendingQueues(), 1);
    // The repeat does not wait for the first run: it finds the processing entry and answers at
    // once, without a second queue call.
    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::processing));
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    // What a crash at this moment leaves on disk.
    const QByteArray atCrash = fileBytes(ledgerPath);
    EXPECT_EQ(atCrash, R"({"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"state":"processing"}})");

    // The crash is played on a copy, because the first executor is still alive and will write its
    // final state to the original ledger.
    const QString crashedLedger = ledgerPath + QStringLiteral(".crashed");
    writeFile(crashedLedger, atCrash);
    auto otherBridge = std::make_shared<FakeCodexBridge>();
    auto afterCrash = RemoteCommandExecutor::create(executorId, crashedLedger, otherBridge);
    ASSERT_TRUE(afterCrash);
    // The change from processing to uncertain is written during creation, before any command
    // arrives. Nobody can tell whether Codex got the message, so the state must not lead to
    // another try.
    EXPECT_EQ(fileBytes(crashedLedger), R"({"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"state":"uncertain"}})");
    EXPECT_EQ(runTask((*afterCrash)->execute(sent)), Result(RemoteDeliveryState::uncertain));
    EXPECT_TRUE(otherBridge->queueCalls().isEmpty());

    // The first executor works on its own ledger, so the open run still ends normally with the
    // outcome given here.
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_EQ(runTask(std::move(first)), Result(RemoteDeliveryState::delivered));
}

TEST_F(RemoteCommandExecutorTest, ProcessKilledWhileCodexWorksLeavesUncertainAtTheNextStart) {
    const RemoteCommand sent =
        command(QStringLiteral("0B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), QStringLiteral("go"));
    // A child process records the command, hands it to a Codex that never answers, and dies.
    EXPECT_EXIT(
        {
            auto bridge = std::make_shared<FakeCodexBridge>();
            auto executor = RemoteCommandExecutor::create(executorId, ledgerPath, bridge);
            if (executor) {
                // The task is held in a variable so that it is still alive and unfinished when the
                // process dies.
                auto running = (*executor)->execute(sent);
                // SIGKILL cannot be caught, so no destructor or exit handler can tidy the ledger.
                // If the command never reached the bridge, the child leaves through _exit(1)
                // instead and the KilledBySignal check fails.
                if (bridge->pendingQueues() == 1) {
                    ::raise(SIGKILL);
                }
            }
            ::_exit(1);
        },
        testing::KilledBySignal(SIGKILL), "");
    // Read by the parent from the path the child wrote to: processing must already be in the file
    // by the time Codex is called, not only in memory.
    EXPECT_EQ(fileBytes(ledgerPath), R"({"0B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"state":"processing"}})");

    auto bridge = std::make_shared<FakeCodexBridge>();
    auto restarted = makeExecutor(bridge);
    EXPECT_EQ(fileBytes(ledgerPath), R"({"0B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"state":"uncertain"}})");
    EXPECT_EQ(runTask(restarted->execute(sent)), Result(RemoteDeliveryState::uncertain));
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
}

TEST_F(RemoteCommandExecutorTest, NewLedgerIsPrivateAndItsBytesAreStable) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    // The executor is dropped at once; creating it is enough to make the folder and write an empty
    // ledger.
    makeExecutor(bridge);
    EXPECT_EQ(fileBytes(ledgerPath), "{}");
    EXPECT_EQ(mode(ledgerPath), 0600);
    EXPECT_EQ(mode(QFileInfo(ledgerPath).path()), 0700);

    // A hand-written ledger comes back compact, in key order, processing turned
    // uncertain, unknown members of an entry dropped; and again the same bytes.
    writeFile(ledgerPath,
              "{ \"B0000000-0000-4000-8000-000000000000\": {\"state\": \"failed\", \"note\": 1},\n"
              "  \"A0000000-0000-4000-8000-000000000000\": {\"state\": \"processing\"} }");
    const QByteArray expected = R"({"A0000000-0000-4000-8000-000000000000":{"state":"uncertain"},)"
                                R"("B0000000-0000-4000-8000-000000000000":{"state":"failed"}})";
    // The first creation rewrites the hand-written file and the second loads its result. Equal
    // bytes after both show that a ledger in its final form passes through loading unchanged.
    makeExecutor(bridge);
    EXPECT_EQ(fileBytes(ledgerPath), expected);
    makeExecutor(bridge);
    EXPECT_EQ(fileBytes(ledgerPath), expected);
    EXPECT_EQ(mode(ledgerPath), 0600);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(ledgerPath).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("executor-ledger.json")});
}

TEST_F(RemoteCommandExecutorTest, LedgerThatCannotBeLoadedStopsCreationAndIsLeftUntouched) {
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The cases go from text that does not parse to JSON of the wrong shape and unknown or missing
    // states. An empty file is refused as well, unlike a file that does not exist, which starts a
    // new ledger.
    const Case cases[] = {
        {"not JSON", "{\"A0000000-0000-4000-8000-000000000000\":"},
        {"a list", "[]"},
        {"state with a capital", R"({"A0000000-0000-4000-8000-000000000000":{"state":"Delivered"}})"},
        {"state missing", R"({"A0000000-0000-4000-8000-000000000000":{}})"},
        {"entry not an object", R"({"A0000000-0000-4000-8000-000000000000":"delivered"})"},
        {"empty file", ""},
    };
    // No executor has been created yet in this test, so the ledger's folder has to be made by
    // hand.
    QDir().mkpath(QFileInfo(ledgerPath).path());
    for (const Case &c : cases) {
        writeFile(ledgerPath, c.bytes);
        // 0644 differs on purpose from the 0600 of a ledger the executor writes. If the refused
        // file were replaced or its permissions tightened, the mode check below would show it even
        // with equal bytes.
        QFile::setPermissions(ledgerPath,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const auto executor =
            RemoteCommandExecutor::create(executorId, ledgerPath, std::make_shared<FakeCodexBridge>());
        ASSERT_FALSE(executor) << c.name;
        EXPECT_EQ(executor.error(), RemoteLedgerError::undecodable) << c.name;
        EXPECT_EQ(fileBytes(ledgerPath), c.bytes) << c.name;
        EXPECT_EQ(mode(ledgerPath), 0644) << c.name;
    }
    // The user is told why, and where the file is.
    const QString text = describe(RemoteLedgerError::undecodable, ledgerPath);
    EXPECT_TRUE(text.contains(ledgerPath));
    // The message may come in either of two languages, so one matching word is enough.
    EXPECT_TRUE(text.contains(QStringLiteral("damaged")) || text.contains(QStringLiteral("损坏")));

    // A folder in the ledger's place exists but cannot be read as a file. This gives unreadable
    // instead of undecodable, and does not depend on permission bits, which would not stop a root
    // user.
    QFile::remove(ledgerPath);
    QDir().mkpath(ledgerPath);
    const auto unreadable =
        RemoteCommandExecutor::create(executorId, ledgerPath, std::make_shared<FakeCodexBridge>());
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), RemoteLedgerError::unreadable);
}

TEST_F(RemoteCommandExecutorTest, RefusedCommandsAreNeverRecordedNorQueued) {
    // Decodes to the four bytes 00 01 02 FF. It is the good first image in the case where only the
    // second is broken.
    const QString valid = QStringLiteral("AAEC/w==");
    struct Case {
        const char *name;
        RemoteCommand sent;
        RemoteContinuationError error;
    };
    RemoteCommand otherExecutor =
        command(QStringLiteral("10000000-0000-4000-8000-000000000001"), QStringLiteral("go"));
    // The refused commands have ids of their own, so no answer can come from an earlier entry.
    // This one is otherwise valid and differs only in its executor.
    otherExecutor.executorID = QUuid::fromString(QStringLiteral("99999999-9999-4999-8999-999999999999"));
    RemoteCommand spacedThread =
        command(QStringLiteral("10000000-0000-4000-8000-000000000002"), QStringLiteral("go"));
    spacedThread.threadID = u' ' + threadId;
    RemoteCommand wordThread =
        command(QStringLiteral("10000000-0000-4000-8000-000000000003"), QStringLiteral("go"));
    wordThread.threadID = QStringLiteral("a");
    // One bad image refuses the whole command, even with good text beside it. The length limit
    // counts UTF-8 bytes, not characters: U+4E2D takes three, so with a limit of 100 the last case
    // would send 100 / 3 + 1 = 34 characters, which make 102 bytes.
    const Case cases[] = {
        {"another executor", otherExecutor, RemoteContinuationError::wrongExecutor},
        {"task id with a space", spacedThread, RemoteContinuationError::invalidThread},
        {"task id not a UUID", wordThread, RemoteContinuationError::invalidThread},
        {"blank text, no images",
         command(QStringLiteral("10000000-0000-4000-8000-000000000004"), QStringLiteral(" \n\t\u3000")),
         RemoteContinuationError::emptyMessage},
        {"blank text, empty image list",
         command(QStringLiteral("10000000-0000-4000-8000-000000000005"), QStringLiteral(" "), QStringList{}),
         RemoteContinuationError::emptyMessage},
        {"second image not Base64",
         command(QStringLiteral("10000000-0000-4000-8000-000000000006"), QStringLiteral("look"),
                 QStringList{valid, QStringLiteral("AAEC /w==")}),
         RemoteContinuationError::emptyMessage},
        {"image without padding",
         command(QStringLiteral("10000000-0000-4000-8000-000000000007"), QString(),
                 QStringList{QStringLiteral("AAE")}),
         RemoteContinuationError::emptyMessage},
        {"text longer than one argument may be",
         command(QStringLiteral("10000000-0000-4000-8000-000000000008"),
                 QString(RemoteCommandExecutor::maxMessageBytes + 1, u'x')),
         RemoteContinuationError::messageTooLong},
        {"multi-byte text longer than one argument may be",
         command(QStringLiteral("10000000-0000-4000-8000-000000000009"),
                 QString(RemoteCommandExecutor::maxMessageBytes / 3 + 1, QChar(0x4e2d))),
         RemoteContinuationError::messageTooLong},
    };
    auto bridge = std::make_shared<FakeCodexBridge>();
    // A command that slipped through would succeed at once and show up in the answer, the ledger
    // and the call list.
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    auto executor = makeExecutor(bridge);
    for (const Case &c : cases) {
        // A refusal must leave no trace: the ledger stays an empty object and no image folder
        // remains, so the same id is still free for a later command.
        EXPECT_EQ(runTask(executor->execute(c.sent)), refused(c.error)) << c.name;
        EXPECT_EQ(fileBytes(ledgerPath), "{}") << c.name;
        EXPECT_TRUE(imageFolders().isEmpty()) << c.name;
    }
    EXPECT_TRUE(bridge->queueCalls().isEmpty());

    // The executor check comes before the ledger: a known id for another executor is still refused.
    RemoteCommand known =
        command(QStringLiteral("10000000-0000-4000-8000-00000000000a"), QStringLiteral("go"));
    EXPECT_EQ(runTask(executor->execute(known)), Result(RemoteDeliveryState::delivered));
    // The id now has a delivered entry. If the ledger were asked first, this command would be
    // answered with delivered although it is meant for another executor.
    known.executorID = otherExecutor.executorID;
    EXPECT_EQ(runTask(executor->execute(known)), refused(RemoteContinuationError::wrongExecutor));
}

TEST_F(RemoteCommandExecutorTest, LongestTextThatFitsOneArgumentReachesCodex) {
    FakeCodex codex;
    auto executor = makeExecutor(realBridgeFor(codex));
    // Exactly the limit, the counterpart of the refused text that is one byte longer. The option
    // name is not counted: the argument that arrives is ten bytes longer than maxMessageBytes.
    const QString text(RemoteCommandExecutor::maxMessageBytes, u'x');
    EXPECT_EQ(
        runTask(executor->execute(command(QStringLiteral("20000000-0000-4000-8000-000000000001"), text))),
        Result(RemoteDeliveryState::delivered));
    ASSERT_EQ(codex.calls(), 1);
    EXPECT_EQ(codex.arguments(1).value(2), QStringLiteral("--message=") + text);
}

TEST_F(RemoteCommandExecutorTest, ImagesReachCodexFromAPrivateFolderThatIsGoneAfterwards) {
    FakeCodex codex;
    auto executor = makeExecutor(realBridgeFor(codex));
    // Another local user's link at the old fixed name must not be followed.
    const QString planted =
        runtime.path() + QStringLiteral("/BriskletImages-30000000-0000-4000-8000-000000000001");
    QTemporaryDir elsewhere;
    // The link has the folder prefix and the command id but no suffix, so code that used that
    // plain name would write the images into the elsewhere folder.
    QFile::link(elsewhere.path(), planted);

    // The text is blank but images are present, so the command is valid. The bridge then receives
    // the fixed text "Image attachment" in place of the blank one.
    const RemoteCommand sent =
        command(QStringLiteral("30000000-0000-4000-8000-000000000001"), QStringLiteral(" \n"),
                QStringList{QStringLiteral("AAEC/w=="), QStringLiteral("TWFu")});
    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::delivered));
    const QStringList arguments = codex.arguments(1);
    // Two images make five arguments: queue, thread, message and one image option per file. The
    // size is asserted first because at(3) and at(4) need it.
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments.mid(0, 3),
              (QStringList{QStringLiteral("queue"), QStringLiteral("--thread=") + threadId,
                           QStringLiteral("--message=Image attachment")}));
    const QString first = arguments.at(3).mid(QStringLiteral("--image=").size());
    const QString second = arguments.at(4).mid(QStringLiteral("--image=").size());
    // The dash after the id shows that a further part follows, which is what sets this folder
    // apart from the planted name.
    EXPECT_TRUE(first.startsWith(runtime.path() +
                                 QStringLiteral("/BriskletImages-30000000-0000-4000-8000-000000000001-")))
        << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("/0.jpg")));
    // Files are named after their position in the list, counted from 0, so the order of the images
    // survives.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("1.jpg"));
    EXPECT_EQ(QFileInfo(first).path(), QFileInfo(second).path());
    // The folder is gone, the planted link and its target untouched.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).path()));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(RemoteCommandExecutorTest, ImageFilesHoldTheDecodedBytesInAnOwnerOnlyFolderDuringTheCall) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
    QList<QByteArray> seen;
    int folderMode = -1;
    // The image folder is gone once execute() has answered, so its contents and mode can only be
    // read here, during the call. The lambda writes to locals by reference; they must outlive the
    // bridge's use of it.
    bridge->onQueueCall = [&](const FakeCodexBridge::QueueCall &call) {
        for (const QString &path : call.imagePaths) {
            seen.append(fileBytes(path));
        }
        // Later calls overwrite this value, and one without images sets it to -1, so folderMode
        // has to be checked before further commands are sent.
        folderMode = call.imagePaths.isEmpty() ? -1 : mode(QFileInfo(call.imagePaths.first()).path());
    };
    auto executor = makeExecutor(bridge);
    const RemoteCommand sent = command(QStringLiteral("40000000-0000-4000-8000-000000000001"),
                                       QStringLiteral(" look "), QStringList{QStringLiteral("AAEC/w==")});
    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::delivered));
    ASSERT_EQ(bridge->queueCalls().size(), 1);
    EXPECT_EQ(bridge->queueCalls().first().message, QStringLiteral(" look "));
    // The length is given explicitly because the data starts with a zero byte; without it the
    // array would be read as an empty string.
    EXPECT_EQ(seen, QList<QByteArray>{QByteArray("\x00\x01\x02\xff", 4)});
    EXPECT_EQ(folderMode, 0700);
    EXPECT_TRUE(imageFolders().isEmpty());

    // A blank text of any length with an image is not too long: it never reaches the command line.
    const RemoteCommand blankWithImage = command(QStringLiteral("40000000-0000-4000-8000-000000000003"),
                                                 QString(RemoteCommandExecutor::maxMessageBytes + 1, u' '),
                                                 QStringList{QStringLiteral("TWFu")});
    EXPECT_EQ(runTask(executor->execute(blankWithImage)), Result(RemoteDeliveryState::delivered));

    // An empty image list with text queues with no paths.
    const RemoteCommand textOnly =
        command(QStringLiteral("40000000-0000-4000-8000-000000000002"), QStringLiteral("go"), QStringList{});
    EXPECT_EQ(runTask(executor->execute(textOnly)), Result(RemoteDeliveryState::delivered));
    EXPECT_TRUE(bridge->queueCalls().last().imagePaths.isEmpty());
}

TEST_F(RemoteCommandExecutorTest, LedgerWriteFailuresLoseNothingAndNeverQueueTwice) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    auto executor = makeExecutor(bridge);
    const QString folder = QFileInfo(ledgerPath).path();
    const QString moved = folder + QStringLiteral(".moved");

    // The ledger's folder replaced by a file: "processing" cannot be recorded, nothing is queued.
    ASSERT_TRUE(QDir().rename(folder, moved));
    // With a plain file where the folder should be, opening the ledger below it fails for any
    // user, root included.
    writeFile(folder, "not a folder");
    const RemoteCommand sent = command(QStringLiteral("50000000-0000-4000-8000-000000000001"),
                                       QStringLiteral("go"), QStringList{QStringLiteral("TWFu")});
    EXPECT_EQ(runTask(executor->execute(sent)), Result(std::unexpect, RemoteFileError::ledgerNotWritten));
    EXPECT_TRUE(bridge->queueCalls().isEmpty());
    EXPECT_TRUE(imageFolders().isEmpty());

    // Back in place the same command runs normally; this time the final write fails.
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(moved, folder));
    // The hook runs in the gap between the two ledger writes: processing is already on disk, the
    // outcome is not yet known. Moving the folder here makes only the final write fail.
    bridge->onQueueCall = [&](const FakeCodexBridge::QueueCall &) {
        QDir().rename(folder, moved);
        writeFile(folder, "not a folder");
    };
    // This run does reach the bridge, so the earlier failed write cannot have left a processing
    // entry in memory; that would have answered the command without queueing it.
    auto running = executor->execute(sent);
    bridge->completeQueue(QueueDeliveryOutcome::queued(0));
    EXPECT_EQ(runTask(std::move(running)), Result(std::unexpect, RemoteFileError::ledgerNotWritten));
    bridge->onQueueCall = nullptr;
    // In memory it is uncertain; the file still says processing, which the next start reads as uncertain.
    EXPECT_EQ(runTask(executor->execute(sent)), Result(RemoteDeliveryState::uncertain));
    // Counts the whole test so far: the first try was stopped before the bridge, the second was
    // queued, and the repeat was answered from memory.
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(moved, folder));
    EXPECT_EQ(fileBytes(ledgerPath), R"({"50000000-0000-4000-8000-000000000001":{"state":"processing"}})");
    auto restarted = makeExecutor(bridge);
    EXPECT_EQ(runTask(restarted->execute(sent)), Result(RemoteDeliveryState::uncertain));
    EXPECT_EQ(bridge->queueCalls().size(), 1);
}
