#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"

class ElidedLabel;
class QLabel;
class QPushButton;

// Idea sync and local storage. The sync switch lives in the status menu: this page
// only says that sync follows this machine's setting and never switches sync on or
// off. It picks the folder the records are shared through, says why sync cannot use
// the folder's account and offers to join it, says when it cannot keep its journal, and
// shows the size of the local store.
class SyncSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit SyncSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    // The store's bytes on disk: the database and its "-wal" and "-shm" companions.
    static qint64 localStoreSize(const QString &storeFile);
    // The size the way file browsers write it (decimal units).
    static QString localSizeText(qint64 bytes);

    void appear() override;
    // Asks for a folder, starting in the sync folder (the home folder while that is missing),
    // sets up the account in the chosen folder and keeps the folder only when that works.
    void chooseFolder();

    QLabel *syncRowValue() const { return m_follows; }
    QLabel *sizeLabel() const { return m_size; }
    ElidedLabel *folderLabel() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }
    // Why the folder last chosen, or switched on in the status menu, could not be set up;
    // hidden when there is nothing to say.
    QLabel *folderProblemLabel() const { return m_folderProblem; }
    // Why sync cannot use the folder's account, and the offer to join it; hidden
    // when there is nothing to say.
    QLabel *accountProblemLabel() const { return m_accountProblem; }
    QPushButton *joinButton() const { return m_join; }
    // Why sync cannot keep its journal, and the folder it cannot use; hidden when it can.
    QLabel *journalProblemLabel() const { return m_journalProblem; }
    ElidedLabel *journalFolderLabel() const { return m_journalFolder; }

private:
    void render();

    SettingsServices m_services;
    QLabel *m_follows;
    QLabel *m_size;
    ElidedLabel *m_folder;
    QPushButton *m_choose;
    QLabel *m_folderProblem;
    QLabel *m_accountProblem;
    QPushButton *m_join;
    QLabel *m_journalProblem;
    ElidedLabel *m_journalFolder;
};
