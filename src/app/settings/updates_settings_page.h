#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"
#include "update/app_release.h"

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The running and the newest published version; checks each time it is shown, offers
// a newer release for download, shows the download's progress and then shows the saved
// package in the file manager. It never installs or runs the package.
class UpdatesSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit UpdatesSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    void appear() override;
    QCoro::Task<void> check();
    QCoro::Task<void> download();
    bool hasUpdate() const;

    bool isChecking() const { return m_checking; }
    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    const std::optional<AppRelease> &release() const { return m_release; }
    const std::optional<QString> &status() const { return m_status; }
    bool hasFailed() const { return m_failed; }

    QLabel *currentVersionLabel() const { return m_current; }
    QLabel *latestVersionLabel() const { return m_latest; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *checkButton() const { return m_check; }
    QProgressBar *progressBar() const { return m_progressBar; }

private:
    void render();

    SettingsServices m_services;
    bool m_checking = false;
    bool m_downloading = false;
    double m_progress = 0;
    std::optional<AppRelease> m_release;
    std::optional<QString> m_status;
    bool m_failed = false;

    QLabel *m_current;
    QLabel *m_latest;
    QLabel *m_statusLabel;
    QPushButton *m_download;
    QPushButton *m_check;
    QProgressBar *m_progressBar;
};
