#include "shell/hook_event_monitor.h"

#include "l10n/l10n.h"
#include "platform/owner_only.h"
#include "platform/regular_file.h"
#include "platform/user_notifier.h"
#include "platform/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

struct LogState {
    qint64 size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<LogState> statLog(const QString &path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return LogState{qint64(info.st_size), info.st_dev, info.st_ino};
}

// Splits at line feeds, but not at a carriage return + line feed pair, and drops empty pieces.
QStringList splitLogLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\n') || (i > 0 && text.at(i - 1) == QLatin1Char('\r'))) {
            continue;
        }
        if (i > start) {
            lines.append(text.mid(start, i - start));
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}

} // namespace

HookEventMonitor::HookEventMonitor(QString eventsFile, UserNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_eventsFile(std::move(eventsFile))
    , m_notifier(notifier) {}

HookEventMonitor::~HookEventMonitor() = default;

void HookEventMonitor::start() {
    const auto state = statLog(m_eventsFile);
    if (!state) {
        return;
    }
    // A hook script of an earlier version created the log readable by everyone; appending keeps
    // the mode, so it is set back here once.
    (void)OwnerOnly::tightenFile(m_eventsFile);
    // Events already in the log were announced before (or never will be).
    m_offset = state->size;
    m_identity = FileIdentity{state->device, state->inode};
    stop();
    m_watcher = new QFileSystemWatcher(this);
    // The folder too, so a log replaced by a new file is picked up again.
    m_watcher->addPath(QFileInfo(m_eventsFile).absolutePath());
    m_watcher->addPath(m_eventsFile);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &HookEventMonitor::readNewLines);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &HookEventMonitor::readNewLines);
}

void HookEventMonitor::stop() {
    delete m_watcher;
    m_watcher = nullptr;
}

void HookEventMonitor::rearm() {
    if (m_watcher && !m_watcher->files().contains(m_eventsFile) && QFileInfo::exists(m_eventsFile)) {
        m_watcher->addPath(m_eventsFile);
    }
}

void HookEventMonitor::readNewLines() {
    rearm();
    const auto state = statLog(m_eventsFile);
    if (!state) {
        return;
    }
    const FileIdentity identity{state->device, state->inode};
    if (identity != m_identity || state->size < m_offset) {
        // A new file, or the old one cut short: everything in it is new.
        m_identity = identity;
        m_offset = 0;
    }
    if (state->size == m_offset) {
        return;
    }
    // Opened anew, never trusting the check above: a FIFO put there since must not block.
    QFile file;
    if (!RegularFile::openInto(file, m_eventsFile) || !file.seek(m_offset)) {
        return; // tried again from the same offset on the next change
    }
    const QByteArray appended = file.read(state->size - m_offset);
    // Only whole lines: an event whose line feed has not arrived yet is read next time.
    const qsizetype lastLineFeed = appended.lastIndexOf('\n');
    if (lastLineFeed < 0) {
        return;
    }
    m_offset += lastLineFeed + 1;
    const QString text = QString::fromUtf8(appended.left(lastLineFeed + 1));
    const QStringList lines = splitLogLines(text);
    for (const QString &line : lines) {
        notifyIfStop(line);
    }
}

std::optional<QString> HookEventMonitor::stopNotificationBody(const QString &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject event = document.object();
    QString name = QStringLiteral("Stop");
    if (event.value(QLatin1String("hook_event_name")).isString()) {
        name = event.value(QLatin1String("hook_event_name")).toString();
    } else if (event.value(QLatin1String("event")).isString()) {
        name = event.value(QLatin1String("event")).toString();
    }
    if (name != QLatin1String("Stop")) {
        return std::nullopt;
    }
    const QJsonValue cwd = event.value(QLatin1String("cwd"));
    if (!cwd.isString()) {
        return L10n::text(QStringLiteral("Codex 跑完了一轮"));
    }
    const QString cleaned = QDir::cleanPath(cwd.toString());
    const QString folder = cleaned == QLatin1String("/") ? cleaned : QFileInfo(cleaned).fileName();
    return L10n::text(QStringLiteral("Codex 在 ")) + folder + L10n::text(QStringLiteral(" 跑完了一轮"));
}

void HookEventMonitor::notifyIfStop(const QString &line) {
    const auto body = stopNotificationBody(line);
    if (!body) {
        return;
    }
    m_notifier.post({Uuid::format(Uuid::create()), QStringLiteral("Brisklet"), *body});
}
