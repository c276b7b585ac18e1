#include "settings/sync_settings_page.h"

#include "design/elided_label.h"
#include "platform/cloud/folder_cloud_account.h"
#include "platform/user_defaults.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "settings/settings_text.h"
#include "shell/later_services.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

SyncSettingsPage::SyncSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_size(SettingsParts::secondaryLabel(11, true))
    , m_folder(new ElidedLabel())
    , m_choose(new QPushButton()) {
    auto *cloud = new SettingsGroup(QStringLiteral("iCloud"));
    if (m_services.sync) {
        m_switch = new SettingsSwitch();
        m_switch->setObjectName(QStringLiteral("syncSwitch"));
        cloud->addWidget(new SettingsRow(QStringLiteral("同步想法与会话"), m_switch));
        connect(m_switch, &SettingsSwitch::toggled, this, [this](bool on) {
            if (m_services.sync) {
                m_services.sync->setEnabled(on);
            }
        });
    } else {
        QLabel *follows = SettingsParts::secondaryLabel(11);
        SettingsText::setKey(follows, QStringLiteral("随本机设置"));
        cloud->addWidget(new SettingsRow(QStringLiteral("同步想法与会话"), follows));
    }
    auto *folderValue = new QWidget();
    QHBoxLayout *folderLine = SettingsParts::row(8);
    folderValue->setLayout(folderLine);
    m_folder->setTextElideMode(Qt::ElideMiddle);
    m_folder->setObjectName(QStringLiteral("syncFolder"));
    m_folder->setMinimumWidth(120);
    m_choose->setObjectName(QStringLiteral("chooseFolderButton"));
    SettingsText::setKey(m_choose, QStringLiteral("选择…"));
    folderLine->addWidget(m_folder, 1);
    folderLine->addWidget(m_choose);
    cloud->addWidget(new SettingsRow(QStringLiteral("同步文件夹"), folderValue));
    column()->addWidget(cloud);

    auto *storage = new SettingsGroup(QStringLiteral("存储"));
    m_size->setObjectName(QStringLiteral("localSize"));
    storage->addWidget(new SettingsRow(QStringLiteral("本机数据库"), m_size));
    column()->addWidget(storage);

    if (!m_services.sync) {
        QLabel *note = SettingsParts::secondaryLabel(10);
        SettingsText::setKey(note, QStringLiteral("iCloud 同步的开关在菜单栏里，这一页只做只读展示。"));
        column()->addWidget(note);
    }

    connect(m_choose, &QPushButton::clicked, this, &SyncSettingsPage::chooseFolder);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(FolderCloudAccount::folderKey)) {
            render();
        }
    });
    render();
}

qint64 SyncSettingsPage::localStoreSize(const QString &storeFile) {
    qint64 total = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(storeFile + suffix);
        if (file.isFile()) {
            total += file.size();
        }
    }
    return total;
}

QString SyncSettingsPage::localSizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void SyncSettingsPage::appear() {
    render();
}

void SyncSettingsPage::chooseFolder() {
    if (!m_services.chooseFolder) {
        return;
    }
    const QString chosen = m_services.chooseFolder(FolderCloudAccount::folder(UserDefaults::standard()));
    if (chosen.isEmpty()) {
        return;
    }
    UserDefaults::standard().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), chosen);
    // Choosing the folder is the explicit set-up: it gets an account unless another
    // machine gave it one already. A failure leaves the folder without one ("no account").
    (void)FolderCloudAccount::setUp(chosen);
}

void SyncSettingsPage::render() {
    if (m_switch && m_services.sync) {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_services.sync->isEnabled());
        m_switch->setEnabled(m_services.sync->isAvailable() || m_services.sync->isEnabled());
    }
    const QString folder = FolderCloudAccount::folder(UserDefaults::standard());
    SettingsText::setFixed(m_folder, folder);
    m_folder->setToolTip(folder);
    SettingsText::setFixed(m_size, localSizeText(localStoreSize(m_services.storeFile)));
}
