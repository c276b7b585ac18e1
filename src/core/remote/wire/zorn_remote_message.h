#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A message for one Zorn session, as the phone sends it and as the Zorn bridge
// client passes it on. Note the member spelling "sessionId".
struct ZornRemoteMessage {
    QString sessionId;
    QString text;
    std::optional<QStringList> images; // passed through unchanged

    QJsonObject toJson() const;
    QByteArray encoded() const;
    static std::optional<ZornRemoteMessage> fromJson(const QJsonObject &object);
    static std::optional<ZornRemoteMessage> decode(const QByteArray &bytes);
};
