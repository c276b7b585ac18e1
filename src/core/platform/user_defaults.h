#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Typed key/value settings over QSettings. A value stored with the wrong type
// reads as absent, so a hand-edited or stale file never yields a bogus value.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // Settings in the user's native location (~/.config/Pebblewright/Pebblewright.conf).
    explicit UserDefaults(QObject *parent = nullptr);
    // Settings in the given file (tests use a temp file).
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The process-wide instance the application uses.
    static UserDefaults &standard();
    // Points the process-wide instance at another file (tests); empty restores the native file.
    static void resetStandard(const QString &filePath = {});

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> real(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    bool contains(const QString &key) const;

    // Writes and syncs to disk before returning; emits changed(key) when the stored value changed.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Re-reads the backing file, picking up writes of other processes.
    void reload();
    // Removes the lock file a run killed while writing left behind; Qt waits out an empty one
    // for 30 seconds at the next write. Only for the one process that writes these settings.
    void removeLeftoverLock();

    QString fileName() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    void open();

    std::unique_ptr<QSettings> m_settings;
};
