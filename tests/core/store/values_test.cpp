/*
 * Pins down the value types the store works with, without opening a store. Enums are converted to
 * their raw texts and back, items and outcomes are compared and hashed, and delivery messages are
 * reduced to a fixed set of sentences. A recurring rule is that an absent value stays distinct
 * from an empty, zero or unreadable one.
 */
#include "store/capture_item.h"
#include "store/capture_status.h"
#include "store/queue_delivery_outcome.h"
#include "store/work_context_item.h"
#include "store/wren_notification.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Id and times are constants, so two calls give equal items with equal hashes. The values are
// positional: swapping two neighbouring strings would still compile.
CaptureItem sampleItem() {
    return CaptureItem{
        QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
        QStringLiteral("Rename the loader"),
        QStringLiteral("src-thread"),
        QStringLiteral("dst-thread"),
        QStringLiteral("Source"),
        QStringLiteral("Target"),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(1'700'000'100'000, Qt::UTC),
        CaptureStatus::saved,
        std::nullopt,
        std::nullopt,
    };
}

} // namespace

// Matching is exact, so a capital letter, a leading space or an empty text reads as unknown rather
// than being repaired.
TEST(CaptureStatusTest, ReadsOnlyTheSevenExactTexts) {
    const struct {
        const char *text;
        CaptureStatus expected;
    } cases[] = {
        {"draft", CaptureStatus::draft},       {"saved", CaptureStatus::saved},
        {"queueing", CaptureStatus::queueing}, {"queued", CaptureStatus::queued},
        {"failed", CaptureStatus::failed},     {"unknown", CaptureStatus::unknown},
        {"archived", CaptureStatus::archived}, {"Queued", CaptureStatus::unknown},
        {"", CaptureStatus::unknown},          {" queued", CaptureStatus::unknown},
        {"sent", CaptureStatus::unknown},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readCaptureStatus(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    // The strict conversion reports a text it doesn't know as nullopt, where readCaptureStatus
    // turns the same "Queued" into unknown.
    EXPECT_EQ(captureStatusFromRawValue(QStringLiteral("Queued")), std::nullopt);
    // An absent text stays absent; only a text that is present but not recognised becomes unknown.
    EXPECT_EQ(readCaptureStatus(std::optional<QString>{}), std::nullopt);
    EXPECT_EQ(readCaptureStatus(std::optional<QString>{QStringLiteral("saved")}), CaptureStatus::saved);
    EXPECT_EQ(readCaptureStatus(std::optional<QString>{QStringLiteral("gone")}), CaptureStatus::unknown);
}

TEST(CaptureStatusTest, CasesIterateInOrderAndRoundTrip) {
    QStringList texts;
    for (const auto status : allCaptureStatuses()) {
        texts << rawValue(status);
        EXPECT_EQ(captureStatusFromRawValue(rawValue(status)), status);
    }
    // The order is checked along with the texts, so reordering the statuses fails here even if
    // each one still converts back.
    EXPECT_EQ(texts, (QStringList{"draft", "saved", "queueing", "queued", "failed", "unknown", "archived"}));
}

TEST(CaptureItemTest, EqualityAndHashCoverEveryField) {
    const CaptureItem base = sampleItem();
    EXPECT_EQ(base, sampleItem());
    EXPECT_EQ(qHash(base), qHash(sampleItem()));

    CaptureItem later = base;
    // A single millisecond is enough to make two items differ.
    later.updatedAt = later.updatedAt.addMSecs(1);
    EXPECT_NE(base, later);

    CaptureItem absentTitle = base;
    absentTitle.sourceTitle = std::nullopt;
    CaptureItem emptyTitle = base;
    emptyTitle.sourceTitle = QString();
    EXPECT_NE(absentTitle, emptyTitle);
    // Unequal values may in general share a hash; for this pair a difference is required, so
    // whether a title is present has to go into the hash, not just its characters.
    EXPECT_NE(qHash(absentTitle), qHash(emptyTitle));

    CaptureItem archived = base;
    archived.statusBeforeArchive = CaptureStatus::draft;
    EXPECT_NE(base, archived);

    QSet<CaptureItem> set{base, sampleItem(), later};
    // base and sampleItem() are separate but equal objects and collapse into one entry, which
    // leaves two with later. This needs equal items to have equal hashes.
    EXPECT_EQ(set.size(), 2);
}

TEST(WorkContextItemTest, OptionalFieldsDefaultToAbsent) {
    // Designated initializers leave the fields not named here at their defaults.
    const WorkContextItem item{.id = QStringLiteral("t1"), .title = QStringLiteral("Title")};
    EXPECT_FALSE(item.projectDirectory.has_value());
    EXPECT_FALSE(item.projectID.has_value());
    WorkContextItem unavailable = item;
    unavailable.isAvailable = false;
    // Besides showing that isAvailable counts in equality, this means an item is available unless
    // told otherwise.
    EXPECT_NE(item, unavailable);
    EXPECT_EQ(qHash(item),
              qHash(WorkContextItem{.id = QStringLiteral("t1"), .title = QStringLiteral("Title")}));
}

// make() gives each notification an identity of its own, so the same warning raised twice can be
// told apart from one warning seen twice.
TEST(WrenNotificationTest, FreshIdsMakeEqualMessagesUnequal) {
    const auto first = WrenNotification::make(WrenNotificationKind::warning, QStringLiteral("x"));
    const auto second = WrenNotification::make(WrenNotificationKind::warning, QStringLiteral("x"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
    EXPECT_EQ(wrenNotificationKindFromRawValue(QStringLiteral("warning")), WrenNotificationKind::warning);
    EXPECT_EQ(wrenNotificationKindFromRawValue(QStringLiteral("Warning")), std::nullopt);
    EXPECT_EQ(wrenNotificationKindFromRawValue(QStringLiteral("info")), std::nullopt);
}

// The raw value of a diagnostic is the full sentence, so changing its wording also changes what
// converts back to it. The list fixes the order as well.
TEST(QueueDeliveryDiagnosticTest, SentencesAreExact) {
    const QStringList expected{
        "The message is empty.",
        "The target task identifier is empty.",
        "The target task identifier is not a UUID.",
        "Codex CLI is unavailable.",
        "This Codex CLI does not support queue.",
        "The target Codex task is unavailable.",
        "Codex does not have permission to queue this message.",
        "Codex could not be launched.",
        "Codex could not queue the message.",
        "Codex did not confirm whether the message was queued before the timeout.",
        "Codex exited without confirming whether the message was queued.",
    };
    QStringList actual;
    for (const auto diagnostic : allQueueDeliveryDiagnostics()) {
        actual << rawValue(diagnostic);
        EXPECT_EQ(queueDeliveryDiagnosticFromRawValue(rawValue(diagnostic)), diagnostic);
    }
    EXPECT_EQ(actual, expected);
}

// White space is trimmed and each inner run becomes one space before an exact comparison, so
// "Codex\r\ncould not be launched." still matches. A no-break space counts as white space, a
// zero-width space (U+200B) doesn't. Other case, a missing full stop or added text gives the
// fallback sentence, so unrecognised output such as "fatal: secret token abc" isn't passed on.
TEST(QueueDeliveryDiagnosticTest, AllowlistMapsEverySentenceAndFoldsTheRest) {
    const QString launch = QStringLiteral("Codex could not be launched.");
    const QString queueFailed = QStringLiteral("Codex could not queue the message.");
    const QString timeout =
        QStringLiteral("Codex did not confirm whether the message was queued before the timeout.");
    const struct {
        QString text;
        // Two rows use timeoutUnconfirmed to show that the caller picks the replacement; a fixed
        // queueFailed sentence would satisfy the others. White space alone trims to nothing and is
        // treated like an unrecognised text.
        QueueDeliveryDiagnostic fallback;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Codex could not be launched.  "), QueueDeliveryDiagnostic::queueFailed, launch},
        {QStringLiteral("Codex could\nnot be launched."), QueueDeliveryDiagnostic::queueFailed, launch},
        {QStringLiteral("Codex\tcould not  be launched."), QueueDeliveryDiagnostic::queueFailed, launch},
        {QStringLiteral("Codex\r\ncould not be launched."), QueueDeliveryDiagnostic::queueFailed, launch},
        {QString::fromUtf8("Codex could\u00a0not be launched."), QueueDeliveryDiagnostic::queueFailed,
         launch},
        {QString::fromUtf8("Codex could\u200bnot be launched."), QueueDeliveryDiagnostic::queueFailed,
         queueFailed},
        {QStringLiteral("codex could not be launched."), QueueDeliveryDiagnostic::queueFailed, queueFailed},
        {QStringLiteral("Codex could not be launched"), QueueDeliveryDiagnostic::queueFailed, queueFailed},
        {QStringLiteral("Codex could not be launched. Retry"), QueueDeliveryDiagnostic::queueFailed,
         queueFailed},
        {QString(), QueueDeliveryDiagnostic::queueFailed, queueFailed},
        {QStringLiteral(" \n \n"), QueueDeliveryDiagnostic::timeoutUnconfirmed, timeout},
        {QStringLiteral("fatal: secret token abc"), QueueDeliveryDiagnostic::timeoutUnconfirmed, timeout},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(allowlistedSummary(c.text, c.fallback), c.expected) << c.text.toStdString();
    }
    // Each known sentence must come back as itself. The fallback is queueFailed, so for the other
    // ten diagnostics a missed match would show; for queueFailed both paths give the same text.
    for (const auto diagnostic : allQueueDeliveryDiagnostics()) {
        EXPECT_EQ(allowlistedSummary(rawValue(diagnostic), QueueDeliveryDiagnostic::queueFailed),
                  rawValue(diagnostic));
    }
}

TEST(QueueDeliveryOutcomeTest, CasesAndPayloadsDecideEquality) {
    const QString message = QStringLiteral("Codex could not queue the message.");
    // No exit code and exit code 0 are different outcomes, even with the same message.
    EXPECT_NE(QueueDeliveryOutcome::failed(std::nullopt, message), QueueDeliveryOutcome::failed(0, message));
    // Message and missing exit code are the same on both sides, so only the kind separates these
    // two.
    EXPECT_NE(QueueDeliveryOutcome::unknown(message), QueueDeliveryOutcome::failed(std::nullopt, message));
    EXPECT_EQ(QueueDeliveryOutcome::failed(2, message), QueueDeliveryOutcome::failed(2, message));
    EXPECT_NE(QueueDeliveryOutcome::queued(0), QueueDeliveryOutcome::queued(1));
    EXPECT_EQ(QueueDeliveryOutcome::queued(0).kind(), QueueDeliveryOutcome::Kind::queued);
    // An unknown outcome carries a message but no exit code, and reading the code gives nullopt
    // rather than a default number.
    EXPECT_EQ(QueueDeliveryOutcome::unknown(message).exitCode(), std::nullopt);
}
