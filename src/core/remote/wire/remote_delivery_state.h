#pragma once

#include <QString>

#include <optional>

// What became of one remote command; written as the case's name.
enum class RemoteDeliveryState {
    processing, // recorded, delivery not finished (or still running)
    delivered,  // Codex confirmed the message was queued
    failed,     // certainly not queued
    uncertain,  // cannot be told (no confirmation, or interrupted)
};

QString rawValue(RemoteDeliveryState state);
// Exactly one of the four names, case-sensitive; anything else is none.
std::optional<RemoteDeliveryState> remoteDeliveryStateFromRawValue(const QString &text);
