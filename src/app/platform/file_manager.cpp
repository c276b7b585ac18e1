/*
 * Asks the session bus's file manager to select an item and falls back to opening the folder that
 * holds it. Without a bus connection the fallback runs before reveal returns; otherwise it runs
 * from the pending call's finished handler, on a later turn of the event loop.
 */
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace FileManager {

void reveal(const QString &path, std::function<bool(const QUrl &)> openFolder) {
    if (!openFolder) {
        openFolder = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher deletes itself in this handler, so the caller keeps nothing. Whatever openFolder
    // captures must stay valid until then, up to the 5000 ms timeout, which also arrives as an
    // error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder = std::move(openFolder)] {
                         if (watcher->isError()) {
                             openFolder(folder);
                         }
                         watcher->deleteLater();
                     });
}

} // namespace FileManager
