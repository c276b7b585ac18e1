#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One session of the Zorn agent host, as the inbox and the paired phone list it.
struct ZornSessionSnapshot {
    QString id;
    QString title;
    QString projectDirectory;
    QDateTime updatedAt;
    bool isSubagent = false;
    std::optional<QString> parentSessionID;

    bool operator==(const ZornSessionSnapshot &) const = default;

    // "parentSessionID" is left out when absent; "updatedAt" counts seconds from 2001-01-01.
    QJsonObject toJson() const;
    // Required members missing, null or of the wrong type make the value unreadable.
    static std::optional<ZornSessionSnapshot> fromJson(const QJsonValue &value);
};

size_t qHash(const ZornSessionSnapshot &snapshot, size_t seed = 0);
