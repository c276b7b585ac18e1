#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Shows a file selected in the desktop's file manager. It never opens or runs the file.
namespace FileManager {

// Asks org.freedesktop.FileManager1 on the session bus to show the item; when no file
// manager answers, opens the file's folder with `openFolder` (the desktop's URL handler
// by default). Returns at once; the fallback runs when the call fails.
void reveal(const QString &path, std::function<bool(const QUrl &)> openFolder = {});

} // namespace FileManager
