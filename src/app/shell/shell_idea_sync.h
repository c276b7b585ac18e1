#pragma once

#include "shell/later_services.h"
#include "sync/idea_sync_controller.h"

#include <memory>

// The shell's idea sync: the real controller behind the status menu's items.
class ShellIdeaSync : public IdeaSyncControlling {
    Q_OBJECT

public:
    explicit ShellIdeaSync(std::unique_ptr<IdeaSyncController> controller, QObject *parent = nullptr);
    ~ShellIdeaSync() override;

    bool isEnabled() const override { return m_controller->isEnabled(); }
    bool isAvailable() const override { return m_controller->isAvailable(); }
    QString statusMessage() const override { return m_controller->statusMessage(); }
    void setEnabled(bool enabled) override { m_controller->setEnabled(enabled); }
    QCoro::Task<void> synchronizeNow() override { return m_controller->synchronizeNow(); }
    void startLoop() override { m_controller->startLoop(); }
    void stopLoop() override { m_controller->stopLoop(); }

    IdeaSyncController &controller() { return *m_controller; }

private:
    std::unique_ptr<IdeaSyncController> m_controller;
};
