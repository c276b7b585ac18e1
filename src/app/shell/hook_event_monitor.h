#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>

class QFileSystemWatcher;
class UserNotifier;

// Watches the Codex hook event log and posts "Brisklet" notifications for
// each Stop event appended after start(). Only complete lines are read: a
// line written in two pieces waits for its line feed. A log that shrinks or
// is replaced by a new file is read again from its beginning.
class HookEventMonitor : public QObject {
    Q_OBJECT

public:
    HookEventMonitor(QString eventsFile, UserNotifier &notifier, QObject *parent = nullptr);
    ~HookEventMonitor() override;

    // Watches from the log's current end; replaces a running watch. Does
    // nothing while the log does not exist.
    void start();
    void stop();
    bool isWatching() const { return m_watcher != nullptr; }
    qint64 offset() const { return m_offset; }

    // The notification body for one log line, or none when it is no Stop event.
    static std::optional<QString> stopNotificationBody(const QString &line);

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };

    void readNewLines();
    void rearm();
    void notifyIfStop(const QString &line);

    QString m_eventsFile;
    UserNotifier &m_notifier;
    QFileSystemWatcher *m_watcher = nullptr;
    qint64 m_offset = 0;
    std::optional<FileIdentity> m_identity;
};
