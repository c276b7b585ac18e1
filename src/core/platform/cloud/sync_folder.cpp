/*
 * Prepares the shared folder's account and tracks what is wrong with it. choose() and setUp() both
 * go through setUpAccount(), which records the outcome as the problem, and the setters emit
 * changed() only when a value differs, so repeating the same failure stays silent.
 */
#include "platform/cloud/sync_folder.h"

#include "platform/cloud/folder_cloud_account.h"
#include "platform/user_defaults.h"

SyncFolder::SyncFolder(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults) {
    // Listening to the defaults also catches a folder stored by other code.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(FolderCloudAccount::folderKey)) {
            Q_EMIT changed();
        }
    });
}

QString SyncFolder::path() const {
    return FolderCloudAccount::folder(m_defaults);
}

std::expected<void, CloudDatabaseError> SyncFolder::choose(const QString &folder) {
    if (auto prepared = setUpAccount(folder); !prepared) {
        return prepared;
    }
    // Reached only after a working set-up: a failed choice leaves the stored folder as it was,
    // though problem() then describes the rejected one.
    m_defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), folder);
    return {};
}

std::expected<void, CloudDatabaseError> SyncFolder::setUp() {
    return setUpAccount(path());
}

std::expected<void, CloudDatabaseError> SyncFolder::setUpAccount(const QString &folder) {
    // A folder another machine set up keeps its account.
    const auto account = FolderCloudAccount::setUp(folder);
    if (!account) {
        setProblem(account.error());
        return std::unexpected(account.error());
    }
    // Only an account this call wrote is remembered; finding an existing one leaves the stored
    // identifier untouched.
    if (account->written) {
        m_defaults.setValue(QString::fromLatin1(FolderCloudAccount::setUpHereKey), account->accountID);
    }
    setProblem(std::nullopt);
    return {};
}

void SyncFolder::setProblem(std::optional<CloudDatabaseError> problem) {
    if (m_problem != problem) {
        m_problem = problem;
        Q_EMIT changed();
    }
}

void SyncFolder::setAccountProblem(FolderAccountProblem problem) {
    if (m_accountProblem != problem) {
        m_accountProblem = problem;
        Q_EMIT changed();
    }
}

void SyncFolder::setJournalFolderProblem(const std::optional<QString> &folder) {
    if (m_journalFolderProblem != folder) {
        m_journalFolderProblem = folder;
        Q_EMIT changed();
    }
}
