#include "shell/shell_idea_sync.h"

#include "platform/atomic_private_file.h"
#include "platform/cloud/sync_folder.h"

#include <QFileInfo>

ShellIdeaSync::ShellIdeaSync(std::unique_ptr<IdeaSyncController> controller,
                             std::shared_ptr<SyncFolder> folder, QObject *parent)
    : IdeaSyncControlling(parent)
    , m_controller(std::move(controller))
    , m_folder(std::move(folder)) {
    // The settings page shows why sync cannot use the folder's account and
    // offers to join it.
    m_folder->setAccountProblem(m_controller->accountProblem());
    connect(m_controller.get(), &IdeaSyncController::accountProblemChanged, m_folder.get(),
            &SyncFolder::setAccountProblem);
    connect(m_folder.get(), &SyncFolder::joinRequested, this, &ShellIdeaSync::joinFolderAccount);
    connect(m_controller.get(), &IdeaSyncController::isSyncingChanged, this, [this](bool syncing) {
        if (!syncing) {
            checkJournalFolder();
        }
    });
}

ShellIdeaSync::~ShellIdeaSync() = default;

void ShellIdeaSync::joinFolderAccount() {
    // A folder without an account gets one, as switching sync on gives it.
    if (!isAvailable() || !m_folder->setUp() || !m_controller->joinCurrentAccount()) {
        return;
    }
    m_controller->synchronizeNow();
}

void ShellIdeaSync::setEnabled(bool enabled) {
    // The folder the settings page shows, made ready the way choosing it there does.
    if (enabled && isAvailable() && !m_folder->setUp()) {
        return;
    }
    m_controller->setEnabled(enabled);
}

void ShellIdeaSync::checkJournalFolder() {
    // Made and checked as the journal's own write makes and checks it.
    const QString folder = QFileInfo(m_controller->journalPath()).absolutePath();
    m_folder->setJournalFolderProblem(AtomicPrivateFile::makePrivateFolder(folder) ? std::nullopt
                                                                                   : std::optional(folder));
}
