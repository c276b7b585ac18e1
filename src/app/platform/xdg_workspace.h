#pragma once

#include "platform/workspace.h"

// Desktop entries in the XDG data folders, started detached; activation by
// an _NET_ACTIVE_WINDOW request on X11.
class XdgWorkspace : public Workspace {
public:
    bool activateRunningApplication(const QStringList &identifiers) override;
    std::optional<QString> applicationLocation(const QStringList &identifiers) override;
    QCoro::Task<bool> openApplication(const QString &location) override;
    void beep() override;
};
