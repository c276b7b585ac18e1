/*
 * Looks up the latest release, compares it with the running version and downloads it on request.
 * check() and download() are coroutines that set the state members, call render() before they wait
 * and again when they finish; render() derives every text, button and the progress bar from those
 * members. The page can be destroyed while either one is waiting, so both hold a QPointer to it
 * and touch no member after the wait unless it is still set.
 */
#include "settings/updates_settings_page.h"

#include "l10n/l10n.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"
#include "update/app_updater.h"
#include "update/version_order.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdatesSettingsPage::UpdatesSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_current(SettingsParts::secondaryLabel(11, true))
    , m_latest(SettingsParts::secondaryLabel(11, true))
    , m_statusLabel(SettingsParts::secondaryLabel(10))
    , m_download(new QPushButton())
    , m_check(new QPushButton())
    , m_progressBar(new QProgressBar()) {
    auto *version = new SettingsGroup(QStringLiteral("版本"));
    m_current->setObjectName(QStringLiteral("currentVersion"));
    SettingsText::setFixed(m_current, AppUpdater::currentVersion());
    version->addWidget(new SettingsRow(QStringLiteral("当前版本"), m_current));
    m_latest->setObjectName(QStringLiteral("latestVersion"));
    version->addWidget(new SettingsRow(QStringLiteral("最新版本"), m_latest));
    m_statusLabel->setObjectName(QStringLiteral("updateStatus"));
    m_statusLabel->setContentsMargins(0, 6, 0, 0);
    m_statusLabel->setWordWrap(true);
    version->addWidget(m_statusLabel);
    column()->addWidget(version);

    auto *buttons = SettingsParts::row(10);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    SettingsParts::makeProminent(m_download);
    m_check->setObjectName(QStringLiteral("checkButton"));
    SettingsText::setKey(m_check, QStringLiteral("检查更新"));
    QLabel *hint = SettingsParts::secondaryLabel(10);
    hint->setWordWrap(true);
    SettingsText::setKey(hint,
                         QStringLiteral("直接分发版：下载后用软件包管理器安装这个 .deb 即可替换旧版本。"));
    buttons->addWidget(m_download);
    buttons->addWidget(m_check);
    buttons->addWidget(hint, 1);
    column()->addLayout(buttons);

    m_progressBar->setObjectName(QStringLiteral("downloadProgress"));
    // Progress arrives as a fraction and is scaled to thousandths: 0.375 becomes 375.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(240);
    column()->addWidget(m_progressBar);

    connect(m_check, &QPushButton::clicked, this, [this] {
        // The page is passed as a parameter because the coroutine frame keeps parameters, while
        // captures would vanish with the temporary lambda. The outer lambda returns at once and
        // does not wait for the check.
        [](QPointer<UpdatesSettingsPage> page) -> QCoro::Task<void> {
            if (page) {
                co_await page->check();
            }
        }(QPointer<UpdatesSettingsPage>(this));
    });
    connect(m_download, &QPushButton::clicked, this, [this] {
        [](QPointer<UpdatesSettingsPage> page) -> QCoro::Task<void> {
            if (page) {
                co_await page->download();
            }
        }(QPointer<UpdatesSettingsPage>(this));
    });
    render();
}

// Every appearance starts a new check, so returning to this page or showing the window again asks
// for the latest release once more.
void UpdatesSettingsPage::appear() {
    [](QPointer<UpdatesSettingsPage> page) -> QCoro::Task<void> {
        if (page) {
            co_await page->check();
        }
    }(QPointer<UpdatesSettingsPage>(this));
}

bool UpdatesSettingsPage::hasUpdate() const {
    // Strictly newer only: an equal or older release is no update, and neither is having no
    // release at all.
    return m_release && VersionOrder::compare(m_release->version, AppUpdater::currentVersion()) > 0;
}

QCoro::Task<void> UpdatesSettingsPage::check() {
    QPointer<UpdatesSettingsPage> self(this);
    m_checking = true;
    m_failed = false;
    m_status.reset();
    // A release found earlier is kept during the new check, so render() goes on showing its
    // version and not the checking text.
    render();
    AppUpdater updater(m_services.updater);
    auto found = co_await updater.latestRelease();
    if (!self) {
        co_return;
    }
    if (found) {
        // Stored before the status is chosen, because hasUpdate() reads m_release.
        m_release = *found;
        m_status =
            L10n::text(hasUpdate() ? QStringLiteral("有新版本可下载") : QStringLiteral("已是最新版本"));
    } else {
        m_failed = true;
        // Dropping the earlier release makes hasUpdate() false, so the download button gives way
        // to the check button and the version row can show the failure.
        m_release.reset();
    }
    m_checking = false;
    render();
}

QCoro::Task<void> UpdatesSettingsPage::download() {
    // The button is hidden without an update, but download() is a method of its own and has to
    // hold when called with no release.
    if (!m_release) {
        co_return;
    }
    QPointer<UpdatesSettingsPage> self(this);
    // A copy, since a check() that runs during the download can replace or reset m_release.
    const AppRelease release = *m_release;
    m_downloading = true;
    m_progress = 0;
    m_status.reset();
    render();
    AppUpdater updater(m_services.updater);
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    const std::function<void(double)> onProgress = [self](double fraction) {
        if (self) {
            self->m_progress = fraction;
            self->m_progressBar->setValue(int(fraction * 1000));
        }
    };
    auto downloading = updater.download(release, onProgress);
    auto saved = co_await std::move(downloading);
    if (!self) {
        co_return;
    }
    // A file without a checksum to compare is still kept and shown, but the status says that it
    // was not verified.
    if (saved) {
        m_status = L10n::text(saved->verified ? QStringLiteral("已下载并校验，正在打开…")
                                              : QStringLiteral("已下载，但没有可核对的校验值，未经校验。"));
        if (m_services.revealFile) {
            m_services.revealFile(saved->path);
        }
    } else if (saved.error() == UpdateError::checksumMismatch) {
        m_status = L10n::text(QStringLiteral("校验失败，已丢弃该文件"));
    } else {
        m_status = L10n::text(QStringLiteral("下载失败"));
    }
    // Reached after success and failure alike, so the button is enabled again and the bar hidden
    // in both cases.
    m_downloading = false;
    render();
}

void UpdatesSettingsPage::render() {
    // A known release wins over the other states; without one, a running check is reported ahead
    // of an earlier failure.
    if (m_release) {
        SettingsText::setFixed(m_latest, m_release->version);
    } else {
        SettingsText::setKey(m_latest, m_checking ? QStringLiteral("检查中…")
                                       : m_failed ? QStringLiteral("检查失败")
                                                  : QStringLiteral("未检查"));
    }
    // The status keeps the language it was set in.
    m_statusLabel->setVisible(m_status.has_value());
    SettingsText::setFixed(m_statusLabel, m_status.value_or(QString()));
    const bool update = hasUpdate();
    // The download and check buttons are opposites of hasUpdate(), so exactly one of them is
    // offered at a time.
    m_download->setVisible(update);
    SettingsText::setKey(m_download,
                         m_downloading ? QStringLiteral("下载中…") : QStringLiteral("下载并安装"));
    m_download->setEnabled(!m_downloading);
    m_check->setVisible(!update);
    m_check->setEnabled(!m_checking);
    m_progressBar->setVisible(m_downloading);
    m_progressBar->setValue(int(m_progress * 1000));
}
