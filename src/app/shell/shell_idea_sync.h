#pragma once

#include "shell/later_services.h"
#include "sync/idea_sync_controller.h"

#include <memory>

class SyncFolder;

// The shell's idea sync: the real controller behind the status menu's items, over
// the sync folder the settings page shows.
class ShellIdeaSync : public IdeaSyncControlling {
    Q_OBJECT

public:
    ShellIdeaSync(std::unique_ptr<IdeaSyncController> controller, std::shared_ptr<SyncFolder> folder,
                  QObject *parent = nullptr);
    ~ShellIdeaSync() override;

    bool isEnabled() const override { return m_controller->isEnabled(); }
    bool isAvailable() const override { return m_controller->isAvailable(); }
    QString statusMessage() const override { return m_controller->statusMessage(); }
    // Switching on sets the folder up first; a folder that cannot be set up leaves
    // sync as it was, and the settings page says why.
    void setEnabled(bool enabled) override;
    QCoro::Task<void> synchronizeNow() override { return m_controller->synchronizeNow(); }
    void startLoop() override { m_controller->startLoop(); }
    void stopLoop() override { m_controller->stopLoop(); }

    IdeaSyncController &controller() { return *m_controller; }
    // Sets the folder's account up when it has none and leaves the journal's
    // account for it; then runs a pass.
    void joinFolderAccount();

private:
    // After each pass: a journal folder that cannot be used stops every pass, and the status
    // menu only says sync is unavailable, so the settings page names the folder.
    void checkJournalFolder();

    std::unique_ptr<IdeaSyncController> m_controller;
    std::shared_ptr<SyncFolder> m_folder;
};
