/*
 * Translates delivery diagnostics to fixed English sentences and back, and builds the outcome
 * values of a delivery. The sentence itself is the raw value, so reading one back means comparing
 * it with the sentence of each listed diagnostic.
 */
#include "store/queue_delivery_outcome.h"

#include "platform/text.h"

const std::array<QueueDeliveryDiagnostic, 11> &allQueueDeliveryDiagnostics() {
    using D = QueueDeliveryDiagnostic;
    // Reading a text back searches this list, so a diagnostic missing here could be written but
    // not recognised again. Adding one also means raising the array size.
    static const std::array<D, 11> all{
        D::messageEmpty,     D::targetEmpty,        D::targetNotUUID,    D::codexUnavailable,
        D::queueUnsupported, D::targetUnavailable,  D::permissionDenied, D::launchFailed,
        D::queueFailed,      D::timeoutUnconfirmed, D::exitUnconfirmed,
    };
    return all;
}

// The wording doubles as the key for reading back: once a sentence is changed, text made with the
// old wording no longer matches.
QString rawValue(QueueDeliveryDiagnostic diagnostic) {
    switch (diagnostic) {
    case QueueDeliveryDiagnostic::messageEmpty:
        return QStringLiteral("The message is empty.");
    case QueueDeliveryDiagnostic::targetEmpty:
        return QStringLiteral("The target task identifier is empty.");
    case QueueDeliveryDiagnostic::targetNotUUID:
        return QStringLiteral("The target task identifier is not a UUID.");
    case QueueDeliveryDiagnostic::codexUnavailable:
        return QStringLiteral("Codex CLI is unavailable.");
    case QueueDeliveryDiagnostic::queueUnsupported:
        return QStringLiteral("This Codex CLI does not support queue.");
    case QueueDeliveryDiagnostic::targetUnavailable:
        return QStringLiteral("The target Codex task is unavailable.");
    case QueueDeliveryDiagnostic::permissionDenied:
        return QStringLiteral("Codex does not have permission to queue this message.");
    case QueueDeliveryDiagnostic::launchFailed:
        return QStringLiteral("Codex could not be launched.");
    case QueueDeliveryDiagnostic::queueFailed:
        return QStringLiteral("Codex could not queue the message.");
    case QueueDeliveryDiagnostic::timeoutUnconfirmed:
        return QStringLiteral("Codex did not confirm whether the message was queued before the timeout.");
    case QueueDeliveryDiagnostic::exitUnconfirmed:
        return QStringLiteral("Codex exited without confirming whether the message was queued.");
    }
    // A value outside the enumerators gets the sentence of queueFailed and so reads back as
    // queueFailed.
    return QStringLiteral("Codex could not queue the message.");
}

std::optional<QueueDeliveryDiagnostic> queueDeliveryDiagnosticFromRawValue(const QString &text) {
    for (const auto diagnostic : allQueueDeliveryDiagnostics()) {
        if (rawValue(diagnostic) == text) {
            return diagnostic;
        }
    }
    return std::nullopt;
}

// The given text is only compared and is not itself returned, so the result is one of the fixed
// sentences. Unrecognised text with the fallback launchFailed gives "Codex could not be launched."
QString allowlistedSummary(const QString &text, QueueDeliveryDiagnostic fallback) {
    const auto diagnostic = queueDeliveryDiagnosticFromRawValue(Text::collapseWhiteSpace(text));
    return rawValue(diagnostic.value_or(fallback));
}

// The factories below decide what each kind carries: queued has an exit code and an empty message,
// failed a message and perhaps a code, unknown a message and no code.
QueueDeliveryOutcome::QueueDeliveryOutcome(Kind kind, std::optional<int> exitCode, const QString &message)
    : m_kind(kind)
    , m_exitCode(exitCode)
    , m_message(message) {}

QueueDeliveryOutcome QueueDeliveryOutcome::queued(int exitCode) {
    return QueueDeliveryOutcome(Kind::queued, exitCode, QString());
}

QueueDeliveryOutcome QueueDeliveryOutcome::failed(std::optional<int> exitCode, const QString &message) {
    return QueueDeliveryOutcome(Kind::failed, exitCode, message);
}

QueueDeliveryOutcome QueueDeliveryOutcome::unknown(const QString &message) {
    return QueueDeliveryOutcome(Kind::unknown, std::nullopt, message);
}
