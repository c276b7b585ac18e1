#pragma once

#include "remote/wire/remote_conversation_message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Reads a Codex task's session files (one JSON object per line, below
// "sessions" in Codex's folder) for the paired phone: the latest assistant reply and the
// recent conversation. Only reads, keeps nothing between calls and never fails:
// whatever cannot be found or read gives no text or an empty list.
//
// A task id is accepted only as a UUID and matches a file only as the id part
// of its name ("rollout-<time>-<id>.jsonl"), never as any substring.
class CodexSessionReplyReader {
public:
    explicit CodexSessionReplyReader(QString sessionsDirectory);

    // "sessions" in Codex's folder as it is now: $CODEX_HOME, else ~/.codex.
    static QString defaultSessionsDirectory();

    const QString &sessionsDirectory() const { return m_sessionsDirectory; }

    // The task's latest assistant reply, at or after `after` when given: trimmed,
    // at most 20,000 characters. Newer files first; an older file is read only
    // when every newer one yields nothing.
    std::optional<QString> latestAssistantText(const QString &threadID,
                                               const std::optional<QDateTime> &after = std::nullopt) const;
    // The last `limit` user and assistant turns of the task's newest session file, oldest first.
    QList<RemoteConversationMessage> messages(const QString &threadID, qsizetype limit) const;

    // The latest qualifying reply within the last 2,000,000 bytes of one file.
    static std::optional<QString> lastAssistantText(const QString &filePath,
                                                    const std::optional<QDateTime> &after);
    // An internet date-time ("2025-05-07T17:24:21.123Z", with or without the fraction,
    // a zone designator required); none for anything else.
    static std::optional<QDateTime> parseTimestamp(const QString &text);

private:
    // The task's session files, newest first.
    QStringList candidateFiles(const QString &threadID) const;

    QString m_sessionsDirectory;
};
