#pragma once

#include "remote/wire/remote_conversation_message.h"
#include "remote/wire/zorn_session_snapshot.h"

#include <QList>
#include <QString>

// Reads the Zorn agent host's own files: its zstd session logs, its projection
// cache of per-session summaries and its attachment store. Synchronous, writes
// nothing and never fails: a failure gives a shorter list. Keeps no state, so
// any number of calls may run at once on any thread.
class ZornSessionReader {
public:
    ZornSessionReader(const QString &sessionsDirectory, const QString &projectionCacheDirectory,
                      const QString &attachmentsDirectory);
    // The three folders the host keeps under ".zorn" of the given home folder.
    static ZornSessionReader inHome(const QString &homePath);

    const QString &sessionsDirectory() const { return m_sessionsDirectory; }
    const QString &projectionCacheDirectory() const { return m_projectionCacheDirectory; }
    const QString &attachmentsDirectory() const { return m_attachmentsDirectory; }

    // Top-level sessions of every project, newest first, at most `limit`.
    QList<ZornSessionSnapshot> sessions(int limit) const;
    // Subagent sessions whose log header names `parentSessionID`, newest first, at most `limit`.
    QList<ZornSessionSnapshot> subagents(const QString &parentSessionID, int limit) const;
    // The last `limit` user and assistant messages of the session, oldest first.
    QList<RemoteConversationMessage> messages(const QString &sessionID, int limit) const;

    // The project's name from its folder name: the last "-" piece of the decoded name.
    static QString projectName(const QString &folderName);
    // The folder name without one leading and one trailing "--", "~0020" read as a space.
    static QString decodedFolderName(const QString &folderName);
    // Texts the host injects as user turns (reminders, context snapshots, checkpoints).
    static bool isSyntheticUserMessage(const QString &text);

    static constexpr qsizetype headerByteLimit = 32'000;
    static constexpr qsizetype messageByteLimit = 80'000'000;
    static constexpr qsizetype imageByteLimit = 12'000'000;
    static constexpr qsizetype textCharacterLimit = 20'000;

private:
    QString m_sessionsDirectory;
    QString m_projectionCacheDirectory;
    QString m_attachmentsDirectory;
};
