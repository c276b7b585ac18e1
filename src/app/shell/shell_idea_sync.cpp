#include "shell/shell_idea_sync.h"

#include "platform/cloud/sync_folder.h"

ShellIdeaSync::ShellIdeaSync(std::unique_ptr<IdeaSyncController> controller,
                             std::shared_ptr<SyncFolder> folder, QObject *parent)
    : IdeaSyncControlling(parent)
    , m_controller(std::move(controller))
    , m_folder(std::move(folder)) {}

ShellIdeaSync::~ShellIdeaSync() = default;

void ShellIdeaSync::setEnabled(bool enabled) {
    // The folder the settings page shows, made ready the way choosing it there does.
    if (enabled && isAvailable() && !m_folder->setUp()) {
        return;
    }
    m_controller->setEnabled(enabled);
}
