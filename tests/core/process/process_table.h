#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Looks at the process table (/proc) for what a test may have left behind.
namespace ProcessTable {

inline QList<pid_t> allProcessIDs() {
    QList<pid_t> ids;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto &entry : entries) {
        bool numeric = false;
        const int id = entry.toInt(&numeric);
        if (numeric) {
            ids.append(static_cast<pid_t>(id));
        }
    }
    return ids;
}

// State letter and parent id from /proc/<pid>/stat; none when the process is gone.
inline std::optional<std::pair<char, pid_t>> stateAndParent(pid_t processID) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(processID));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const auto fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty()) {
        return std::nullopt;
    }
    return std::pair{fields[0].at(0), static_cast<pid_t>(fields[1].toInt())};
}

// Children of this test process, zombies included.
inline QList<pid_t> childrenOfThisProcess() {
    QList<pid_t> children;
    for (const pid_t id : allProcessIDs()) {
        const auto state = stateAndParent(id);
        if (state && state->second == getpid()) {
            children.append(id);
        }
    }
    return children;
}

// Live processes whose environment holds `entry` ("NAME=value").
inline QList<pid_t> processesWithEnvironmentEntry(const QByteArray &entry) {
    QList<pid_t> found;
    for (const pid_t id : allProcessIDs()) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(id));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (file.readAll().split('\0').contains(entry)) {
            found.append(id);
        }
    }
    return found;
}

// Whether the process exists and is not a zombie.
inline bool isAlive(pid_t processID) {
    const auto state = stateAndParent(processID);
    return state && state->first != 'Z';
}

} // namespace ProcessTable
