#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Writes the Zorn host's files (zstd session logs, projection cache, attachment
// store) under a home folder, the way the host lays them out.
namespace ZornFiles {

QByteArray compress(const QByteArray &bytes);
// The log of one session; each line is written with a trailing newline. Returns its path.
QString writeLog(const QString &home, const QString &project, const QString &sessionID,
                 const QList<QByteArray> &lines, const QDateTime &modified = {});
// Raw bytes as the log file, for damaged or foreign logs.
QString writeRawLog(const QString &home, const QString &project, const QString &sessionID,
                    const QByteArray &bytes, const QDateTime &modified = {});
void setModified(const QString &path, const QDateTime &modified);
// A projection cache file; a null title or no prompts leave those rows out.
void writeCache(const QString &home, const QString &sessionID, const QString &cwd,
                const std::optional<QString> &title = std::nullopt, const QStringList &prompts = {});
void writeCacheBytes(const QString &home, const QString &sessionID, const QByteArray &bytes);
// Stores the bytes under their SHA-256 digest; returns "sha256:<digest>".
QString writeAttachment(const QString &home, const QByteArray &bytes);

// Log lines.
QByteArray header(const std::optional<QString> &parentSession = std::nullopt);
QByteArray userMessage(const QJsonArray &content, const QJsonValue &time = QJsonValue());
QByteArray assistantMessage(const QJsonArray &content, const QJsonValue &time = QJsonValue());
QJsonObject textBlock(const QString &text);
QJsonObject imageBlock(const QString &attachmentId, const std::optional<QString> &mediaType = std::nullopt);

} // namespace ZornFiles
