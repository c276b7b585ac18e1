/*
 * Finds, activates and starts other applications on a Linux desktop. Activation matches the
 * WM_CLASS of open X11 windows against the given identifiers, while starting goes through a
 * desktop entry: applicationLocation finds the entry and openApplication runs its command. Callers
 * reach all of this through standard(), which prefers an installed workspace over the built-in
 * one.
 */
#include "platform/workspace.h"

#include "platform/desktop_entry.h"
#include "platform/x11_session.h"
#include "platform/xdg_workspace.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

Workspace *installedWorkspace = nullptr;

// ".desktop" is 8 characters, so "org.example.App.desktop" becomes "org.example.App"; other names
// pass through unchanged.
QString withoutDesktopSuffix(const QString &identifier) {
    return identifier.endsWith(QLatin1String(".desktop")) ? identifier.chopped(8) : identifier;
}

} // namespace

Workspace::~Workspace() = default;

Workspace &Workspace::standard() {
    if (installedWorkspace) {
        return *installedWorkspace;
    }
    static XdgWorkspace desktop;
    return desktop;
}

void Workspace::setStandard(Workspace *workspace) {
    installedWorkspace = workspace;
}

bool XdgWorkspace::activateRunningApplication(const QStringList &identifiers) {
    const auto session = X11Session::current();
    if (!session) {
        return false;
    }
    const auto windows = session->clientWindows();
    // Windows form the outer loop, so the window list decides which match wins, not the order of
    // the identifiers. True means the request was sent; the window manager's response is not
    // awaited.
    for (const uint32_t window : windows) {
        const auto windowClass = session->windowClass(window);
        if (!windowClass) {
            continue;
        }
        for (const QString &identifier : identifiers) {
            const QString name = withoutDesktopSuffix(identifier);
            if (windowClass->first.compare(name, Qt::CaseInsensitive) == 0 ||
                windowClass->second.compare(name, Qt::CaseInsensitive) == 0) {
                session->requestActivation(window);
                return true;
            }
        }
    }
    return false;
}

std::optional<QString> XdgWorkspace::applicationLocation(const QStringList &identifiers) {
    return DesktopEntry::locate(identifiers,
                                QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}

QCoro::Task<bool> XdgWorkspace::openApplication(const QString &location) {
    const auto entry = DesktopEntry::read(location);
    if (!entry) {
        co_return false;
    }
    const auto command = entry->command(location);
    if (!command) {
        co_return false;
    }
    qint64 pid = 0;
    // The first element of the command is the program and the rest are its arguments, passed
    // without a shell.
    const bool started =
        QProcess::startDetached(command->first(), command->mid(1), entry->workingDirectory, &pid);
    co_return started &&pid > 0;
}

void XdgWorkspace::beep() {
    QApplication::beep();
}
