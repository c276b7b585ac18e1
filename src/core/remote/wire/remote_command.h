#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The phone's command to queue one message into a Codex task. Nothing is
// checked when it is read; the executor judges the target, text and images.
struct RemoteCommand {
    QUuid id; // chosen by the phone; the key that makes a repeat run at most once
    QUuid phoneID;
    QUuid executorID;
    QString threadID;
    QString text;
    std::optional<QStringList> images; // standard Base64 of each image file's bytes
    QDateTime createdAt;

    bool operator==(const RemoteCommand &) const = default;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    static std::optional<RemoteCommand> fromJson(const QJsonObject &object);
    static std::optional<RemoteCommand> decode(const QByteArray &bytes);
};
