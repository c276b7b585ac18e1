#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"

class ElidedLabel;
class QLabel;
class QPushButton;
class SettingsSwitch;

// Idea sync and local storage: the sync switch (when the application runs a sync
// controller), the folder the records are shared through, and the size of the local store.
class SyncSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit SyncSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    // The store's bytes on disk: the database and its "-wal" and "-shm" companions.
    static qint64 localStoreSize(const QString &storeFile);
    // The size the way file browsers write it (decimal units).
    static QString localSizeText(qint64 bytes);

    void appear() override;
    void chooseFolder();

    SettingsSwitch *syncSwitch() const { return m_switch; }
    QLabel *sizeLabel() const { return m_size; }
    ElidedLabel *folderLabel() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    void render();

    SettingsServices m_services;
    SettingsSwitch *m_switch = nullptr;
    QLabel *m_size;
    ElidedLabel *m_folder;
    QPushButton *m_choose;
};
