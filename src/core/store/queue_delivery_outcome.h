#pragma once

#include <QString>

#include <array>
#include <optional>

// The fixed English sentences that are the only texts an outcome may carry.
enum class QueueDeliveryDiagnostic {
    messageEmpty,
    targetEmpty,
    targetNotUUID,
    codexUnavailable,
    queueUnsupported,
    targetUnavailable,
    permissionDenied,
    launchFailed,
    queueFailed,
    timeoutUnconfirmed,
    exitUnconfirmed,
};

const std::array<QueueDeliveryDiagnostic, 11> &allQueueDeliveryDiagnostics();

QString rawValue(QueueDeliveryDiagnostic diagnostic);
// The case whose sentence equals the text exactly (case-sensitive, untrimmed).
std::optional<QueueDeliveryDiagnostic> queueDeliveryDiagnosticFromRawValue(const QString &text);
// Folds a text to one of the eleven sentences: white space runs collapse to one
// space, then an exact match keeps the sentence and anything else gives `fallback`.
QString allowlistedSummary(const QString &text, QueueDeliveryDiagnostic fallback);

// How one attempt to queue a message into a Codex task ended.
class QueueDeliveryOutcome {
public:
    enum class Kind {
        queued,  // certainly queued; carries the exit code
        failed,  // certainly not queued; exit code when the command ran
        unknown, // may or may not have been queued
    };

    // Unknown without a message; for containers and coroutine plumbing.
    QueueDeliveryOutcome() = default;

    static QueueDeliveryOutcome queued(int exitCode);
    static QueueDeliveryOutcome failed(std::optional<int> exitCode, const QString &message);
    static QueueDeliveryOutcome unknown(const QString &message);

    Kind kind() const { return m_kind; }
    std::optional<int> exitCode() const { return m_exitCode; }
    // Empty for queued.
    QString message() const { return m_message; }

    bool operator==(const QueueDeliveryOutcome &) const = default;

private:
    QueueDeliveryOutcome(Kind kind, std::optional<int> exitCode, const QString &message);

    Kind m_kind = Kind::unknown;
    std::optional<int> m_exitCode;
    QString m_message;
};
