#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One Codex task as the phone lists it.
struct RemoteThreadSnapshot {
    QString id;
    QString title;
    std::optional<QString> projectDirectory;
    QString lastReply; // empty when the task has no assistant reply
    QDateTime updatedAt;
    QUuid executorID;

    bool operator==(const RemoteThreadSnapshot &) const = default;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    static std::optional<RemoteThreadSnapshot> fromJson(const QJsonObject &object);
    static std::optional<RemoteThreadSnapshot> decode(const QByteArray &bytes);
};
