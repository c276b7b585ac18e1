#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the append-only record of attempts to hand a capture to Codex.
struct DeliveryAttempt {
    QUuid id;
    QUuid captureID;
    QString method; // "codex-cli" or "codex-cli-interrupted"
    QDateTime attemptedAt;
    std::optional<qint64> exitCode;
    std::optional<QString> errorSummary;

    bool operator==(const DeliveryAttempt &) const = default;
};
