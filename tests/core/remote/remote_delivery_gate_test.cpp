/*
 * Sends delivery requests from paired phones through a gate and checks that a request reaches
 * Codex once and that its id cannot be reused for other content. The gate checks the executor,
 * then the pairing, and only then compares the request with its ledger entry, which holds a state
 * and a fingerprint of the whole request. The set of paired phones is handed to deliver() with
 * each call, so a phone can lose access to a request that is already recorded. As in the executor
 * tests, answers, bridge calls and ledger bytes are compared, and a new gate over the same file
 * stands for a restart.
 */
#include "remote/remote_delivery_gate.h"

#include "platform/app_paths.h"
#include "remote_test_support.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QUuid executorId = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
const QUuid phoneId = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid otherPhone = QUuid::fromString(QStringLiteral("66666666-7777-4888-9999-000000000000"));
// Written in lower case and ending in a letter, so that the change to upper case is visible in the
// arguments and in the fingerprint input.
const QUuid threadId = QUuid::fromString(QStringLiteral("019a0000-0000-7000-8000-00000000000f"));

// The default text has outer spaces and a slash: the spaces must survive delivery, and the slash
// is escaped in the JSON that is hashed. QUuid::fromString() gives a null id for text it cannot
// read, so a typing error would not stop the test here.
RemoteDeliveryRequest request(const char *id, const QString &text = QStringLiteral(" see a/b ")) {
    return RemoteDeliveryRequest{QUuid::fromString(QString::fromLatin1(id)), phoneId, executorId, threadId,
                                 text};
}

using Result = std::expected<RemoteDeliveryState, RemoteDeliveryFailure>;

Result refused(RemoteDeliveryError error) {
    return Result(std::unexpect, error);
}

class RemoteDeliveryGateTest : public testing::Test {
protected:
    // Creating a gate loads the ledger and writes it if it is new. A failure is reported and gives
    // null, because ASSERT_TRUE needs a void function.
    std::shared_ptr<RemoteDeliveryGate> makeGate(std::shared_ptr<CodexBridging> bridge) {
        auto gate = RemoteDeliveryGate::create(executorId, ledgerPath, std::move(bridge));
        EXPECT_TRUE(gate.has_value());
        return gate ? *gate : nullptr;
    }

    TempHome home;
    QString ledgerPath =
        AppPaths::applicationSupport() + QStringLiteral("/BriskletRemote/delivery-ledger.json");
    // Both phones are paired, so a request whose sender was changed passes the pairing check and
    // fails only on its fingerprint.
    QSet<QUuid> paired{phoneId, otherPhone};
};

} // namespace

TEST_F(RemoteDeliveryGateTest, SameRequestTwiceReachesCodexOnce) {
    FakeCodex codex;
    auto gate = makeGate(realBridgeFor(codex));
    struct stat status {};
    // Checked before any delivery: creation alone must make the ledger, readable and writable by
    // its owner only.
    ASSERT_EQ(::stat(QFile::encodeName(ledgerPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(fileBytes(ledgerPath), "{}");

    const RemoteDeliveryRequest sent = request("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(runTask(gate->deliver(sent, paired)), Result(RemoteDeliveryState::delivered));
    EXPECT_EQ(runTask(gate->deliver(sent, paired)), Result(RemoteDeliveryState::delivered));
    ASSERT_EQ(codex.calls(), 1);
    // The text goes as it came; the target as upper-case UUID text.
    EXPECT_EQ(
        codex.arguments(1),
        (QStringList{QStringLiteral("queue"), QStringLiteral("--thread=019A0000-0000-7000-8000-00000000000F"),
                     QStringLiteral("--message= see a/b ")}));
    // The fingerprint is stored next to the state, with the keys in alphabetical order, so that a
    // later request with this id can be compared without keeping its text.
    EXPECT_EQ(fileBytes(ledgerPath),
              QByteArray(R"({"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D":{"fingerprint":")") +
                  sent.fingerprint().toLatin1() + R"(","state":"delivered"}})");
}

TEST_F(RemoteDeliveryGateTest, FingerprintCoversTheWholeRequestInSortedCompactForm) {
    // The exact bytes that are hashed: sorted keys, no spaces, UUIDs in upper case and the slash
    // written as \/. Any change to this form changes the hash, and requests already in a ledger
    // would then be refused as conflicting.
    const QByteArray canonical =
        R"({"executorID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
        R"("phoneID":"11111111-2222-3333-4444-555555555555","targetThreadID":"019A0000-0000-7000-8000-00000000000F",)"
        R"("text":" see a\/b "})";
    const RemoteDeliveryRequest sent = request("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(sent.fingerprint(),
              QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(RemoteDeliveryRequest::fromJson(sent.toJson()), sent);
}

TEST_F(RemoteDeliveryGateTest, SameIdWithOtherContentIsRefusedAndChecksComeFirst) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    // The first delivery fails on purpose, so the last case can show that a failed request is
    // answered from the ledger and not tried again.
    bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::failed(1, QStringLiteral("x")));
    auto gate = makeGate(bridge);
    const RemoteDeliveryRequest sent = request("10000000-0000-4000-8000-000000000001");
    EXPECT_EQ(runTask(gate->deliver(sent, paired)), Result(RemoteDeliveryState::failed));
    const QByteArray ledger = fileBytes(ledgerPath);

    RemoteDeliveryRequest otherText = sent;
    otherText.text = QStringLiteral("something else");
    RemoteDeliveryRequest otherTarget = sent;
    otherTarget.targetThreadID = QUuid::fromString(QStringLiteral("019a0000-0000-7000-8000-0000000000ff"));
    RemoteDeliveryRequest otherSender = sent;
    otherSender.phoneID = otherPhone;
    RemoteDeliveryRequest otherExecutor = sent;
    otherExecutor.executorID = otherPhone;
    // Has a new id; with the recorded one it would be refused as conflicting content, and the
    // blank text would not be what is tested.
    RemoteDeliveryRequest blank =
        request("10000000-0000-4000-8000-000000000002", QStringLiteral(" \n\u3000"));
    struct Case {
        const char *name;
        RemoteDeliveryRequest request;
        QSet<QUuid> paired;
        Result result;
    };
    // The cases fix the order of the checks. A changed executor also changes the fingerprint, yet
    // wrongExecutor wins, even when the phone is unpaired too. The unchanged request from an
    // unpaired phone is refused although its state is known, so pairing is checked before the
    // ledger.
    const Case cases[] = {
        {"changed text", otherText, paired, refused(RemoteDeliveryError::conflictingRequest)},
        {"changed target", otherTarget, paired, refused(RemoteDeliveryError::conflictingRequest)},
        {"changed phone, also paired", otherSender, paired, refused(RemoteDeliveryError::conflictingRequest)},
        {"changed executor", otherExecutor, paired, refused(RemoteDeliveryError::wrongExecutor)},
        {"another executor and unpaired", otherExecutor, {}, refused(RemoteDeliveryError::wrongExecutor)},
        {"known request, phone no longer paired",
         sent,
         {otherPhone},
         refused(RemoteDeliveryError::unpairedDevice)},
        {"blank text", blank, paired, refused(RemoteDeliveryError::emptyMessage)},
        {"a failure is remembered, not retried", sent, paired, Result(RemoteDeliveryState::failed)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(gate->deliver(c.request, c.paired)), c.result) << c.name;
        // Neither a refusal nor a repeat may alter the ledger, so the bytes of the first delivery
        // are compared after each case.
        EXPECT_EQ(fileBytes(ledgerPath), ledger) << c.name;
    }
    EXPECT_EQ(bridge->queueCalls().size(), 1);
}

TEST_F(RemoteDeliveryGateTest, InterruptedDeliveryComesBackUncertain) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    auto gate = makeGate(bridge);
    const RemoteDeliveryRequest sent = request("20000000-0000-4000-8000-000000000001");
    // The bridge has no outcome set, so the delivery stays open and its entry stays at processing
    // for the checks that follow.
    auto first = gate->deliver(sent, paired);
    ASSERT_EQ(bridge->pendingQueues(), 1);
    EXPECT_EQ(runTask(gate->deliver(sent, paired)), Result(RemoteDeliveryState::processing));
    RemoteDeliveryRequest changed = sent;
    changed.text = QStringLiteral("changed");
    // The fingerprint is compared even while the first delivery is running; otherwise the changed
    // text would be answered with processing.
    EXPECT_EQ(runTask(gate->deliver(changed, paired)), refused(RemoteDeliveryError::conflictingRequest));

    // What a crash now leaves behind reads as uncertain at the next load, and is never sent again.
    const QString crashed = ledgerPath + QStringLiteral(".crashed");
    // A copy is used because the first gate is still running and will write its own outcome to the
    // original file.
    writeFile(crashed, fileBytes(ledgerPath));
    auto otherBridge = std::make_shared<FakeCodexBridge>();
    auto restarted = RemoteDeliveryGate::create(executorId, crashed, otherBridge);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(fileBytes(crashed).contains(R"("state":"uncertain")"));
    EXPECT_EQ(runTask((*restarted)->deliver(sent, paired)), Result(RemoteDeliveryState::uncertain));
    EXPECT_TRUE(otherBridge->queueCalls().isEmpty());

    bridge->completeQueue(QueueDeliveryOutcome::unknown(QStringLiteral("x")));
    EXPECT_EQ(runTask(std::move(first)), Result(RemoteDeliveryState::uncertain));
    EXPECT_EQ(bridge->queueCalls().size(), 1);
}

TEST_F(RemoteDeliveryGateTest, LedgerThatDoesNotDecodeIsLeftUntouched) {
    // As long as a SHA-256 hash in hexadecimal, so the last case below is wrong only in its state.
    const QString fingerprint(64, u'a');
    // The middle cases have a known state but no fingerprint, or one of only three characters. An
    // entry without a usable fingerprint could not be compared with a repeat, so the whole ledger
    // is refused.
    const QByteArray cases[] = {
        "not json",
        R"({"A0000000-0000-4000-8000-000000000000":{"state":"delivered"}})",
        R"({"A0000000-0000-4000-8000-000000000000":{"fingerprint":"abc","state":"delivered"}})",
        QByteArray(R"({"A0000000-0000-4000-8000-000000000000":{"fingerprint":")") + fingerprint.toLatin1() +
            R"(","state":"sent"}})",
    };
    QDir().mkpath(QFileInfo(ledgerPath).path());
    for (const QByteArray &bytes : cases) {
        writeFile(ledgerPath, bytes);
        const auto gate =
            RemoteDeliveryGate::create(executorId, ledgerPath, std::make_shared<FakeCodexBridge>());
        ASSERT_FALSE(gate) << bytes.constData();
        EXPECT_EQ(gate.error(), RemoteLedgerError::undecodable);
        EXPECT_EQ(fileBytes(ledgerPath), bytes);
    }
    // The counterpart to the refused cases: the same entry with a known state loads, and the only
    // change on disk is processing becoming uncertain.
    const QByteArray good = QByteArray(R"({"A0000000-0000-4000-8000-000000000000":{"fingerprint":")") +
                            fingerprint.toLatin1() + R"(","state":"processing"}})";
    writeFile(ledgerPath, good);
    ASSERT_TRUE(RemoteDeliveryGate::create(executorId, ledgerPath, std::make_shared<FakeCodexBridge>()));
    EXPECT_EQ(fileBytes(ledgerPath), QByteArray(good).replace("processing", "uncertain"));
}
