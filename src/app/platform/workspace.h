#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Other applications: activating a running one and starting one from its
// desktop entry. An application is named by its identifiers (desktop-entry
// ids, WM_CLASS names, the reverse-domain id), any of which may match.
class Workspace {
public:
    virtual ~Workspace();

    // Activates the first running application that matches; false when none
    // runs or it could not be activated.
    virtual bool activateRunningApplication(const QStringList &identifiers) = 0;
    // The desktop entry of the first identifier that has one.
    virtual std::optional<QString> applicationLocation(const QStringList &identifiers) = 0;
    // Starts the application of a desktop entry; true once it is running.
    virtual QCoro::Task<bool> openApplication(const QString &location) = 0;
    virtual void beep() = 0;

    // The process-wide workspace; tests install a fake with setStandard.
    static Workspace &standard();
    // Does not take ownership; nullptr restores the desktop workspace.
    static void setStandard(Workspace *workspace);
};
