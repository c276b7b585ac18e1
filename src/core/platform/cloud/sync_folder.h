#pragma once

#include "platform/cloud/cloud_database.h"

#include <QObject>
#include <QString>

#include <expected>
#include <optional>

class UserDefaults;

// Why sync cannot use the account of the folder it has.
enum class FolderAccountProblem {
    none,
    // The folder holds no account file (it was deleted, or the folder cleaned).
    noAccount,
    // The folder's account is not the one this machine's journal belongs to.
    anotherAccount,
};

// The folder idea records are shared through. Choosing a folder in the settings
// and switching sync on both set its account up here, so they succeed and fail
// alike and the settings page can say why the last attempt failed. An account
// written here is remembered in the user defaults, so sync joins it at once.
class SyncFolder : public QObject {
    Q_OBJECT

public:
    explicit SyncFolder(UserDefaults &defaults, QObject *parent = nullptr);

    // The stored folder, or the default one.
    QString path() const;
    // Sets up the chosen folder and keeps it only when that works.
    std::expected<void, CloudDatabaseError> choose(const QString &folder);
    // Sets up the current folder: creates it and its account unless it holds one.
    std::expected<void, CloudDatabaseError> setUp();
    // Why the last set-up failed; none once one worked.
    std::optional<CloudDatabaseError> problem() const { return m_problem; }
    // What sync last found of the folder's account; set by whoever runs sync.
    FolderAccountProblem accountProblem() const { return m_accountProblem; }
    void setAccountProblem(FolderAccountProblem problem);
    // The folder of sync's journal when sync last found it cannot be used (it is not made, or
    // not the user's own); set by whoever runs sync.
    std::optional<QString> journalFolderProblem() const { return m_journalFolderProblem; }
    void setJournalFolderProblem(const std::optional<QString> &folder);
    // Asks whoever runs sync to join the folder's account (setting one up
    // there when it has none).
    void requestJoin() { Q_EMIT joinRequested(); }

Q_SIGNALS:
    // The folder, the problem, the account problem or the journal folder problem changed.
    void changed();
    void joinRequested();

private:
    std::expected<void, CloudDatabaseError> setUpAccount(const QString &folder);
    void setProblem(std::optional<CloudDatabaseError> problem);

    UserDefaults &m_defaults;
    std::optional<CloudDatabaseError> m_problem;
    FolderAccountProblem m_accountProblem = FolderAccountProblem::none;
    std::optional<QString> m_journalFolderProblem;
};
