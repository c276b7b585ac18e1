/*
 * Shows the state of the shared SyncFolder and the size of the local store, and passes the user's
 * folder choice and join request on to that object. The page keeps no copy of the sync state:
 * render() reads everything again and sets each text and visibility from it. It runs at
 * construction, on appear() and whenever SyncFolder emits changed, which is how results of work
 * started here or elsewhere reach the labels. The services must hold a non-null syncFolder,
 * because the constructor and render() use it without a check.
 */
#include "settings/sync_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/elided_label.h"
#include "platform/cloud/sync_folder.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Why a folder cannot hold the shared account: a translation key.
QString folderProblem(CloudDatabaseError error) {
    // Only an unreadable account file gets its own text; every other error is reported as a folder
    // that cannot be written to.
    if (error == CloudDatabaseError::unreadableRecord) {
        return QStringLiteral("这个文件夹不能用于同步：其中的 account.json 无法读取。同步文件夹未更改。");
    }
    return QStringLiteral("这个文件夹不能用于同步：无法在那里创建或写入文件。同步文件夹未更改。");
}

} // namespace

// The widgets start without a parent and are adopted when they are added to rows and to the
// column. Copying the services also copies the shared pointer, so the SyncFolder lives at least as
// long as the page.
SyncSettingsPage::SyncSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_follows(SettingsParts::secondaryLabel(11))
    , m_size(SettingsParts::secondaryLabel(11, true))
    , m_folder(new ElidedLabel())
    , m_choose(new QPushButton())
    , m_folderProblem(SettingsParts::secondaryLabel(10))
    , m_accountProblem(SettingsParts::secondaryLabel(10))
    , m_join(new QPushButton())
    , m_journalProblem(SettingsParts::secondaryLabel(10))
    , m_journalFolder(new ElidedLabel()) {
    auto *cloud = new SettingsGroup(QStringLiteral("iCloud"));
    m_follows->setObjectName(QStringLiteral("syncFollows"));
    SettingsText::setKey(m_follows, QStringLiteral("随本机设置"));
    cloud->addWidget(new SettingsRow(QStringLiteral("同步想法与会话"), m_follows));
    auto *folderValue = new QWidget();
    QHBoxLayout *folderLine = SettingsParts::row(8);
    folderValue->setLayout(folderLine);
    // Eliding in the middle keeps both the start of the path and the last folder name readable.
    m_folder->setTextElideMode(Qt::ElideMiddle);
    m_folder->setObjectName(QStringLiteral("syncFolder"));
    m_folder->setMinimumWidth(briskletScaled(120));
    m_choose->setObjectName(QStringLiteral("chooseFolderButton"));
    SettingsText::setKey(m_choose, QStringLiteral("选择…"));
    folderLine->addWidget(m_folder, 1);
    folderLine->addWidget(m_choose);
    cloud->addWidget(new SettingsRow(QStringLiteral("同步文件夹"), folderValue));
    column()->addWidget(cloud);

    m_folderProblem->setObjectName(QStringLiteral("syncFolderProblem"));
    m_folderProblem->setWordWrap(true);
    // This copy of the palette, with the warning colour as its text colour, is reused for the
    // account and journal problem labels below.
    QPalette problemPalette = m_folderProblem->palette();
    problemPalette.setColor(QPalette::WindowText, colorFromHex(BriskletTokens::airyDark.warning));
    m_folderProblem->setPalette(problemPalette);
    m_folderProblem->hide();
    column()->addWidget(m_folderProblem);

    m_accountProblem->setObjectName(QStringLiteral("syncAccountProblem"));
    m_accountProblem->setWordWrap(true);
    m_accountProblem->setPalette(problemPalette);
    m_accountProblem->hide();
    column()->addWidget(m_accountProblem);
    m_join->setObjectName(QStringLiteral("joinFolderAccountButton"));
    SettingsText::setKey(m_join, QStringLiteral("加入文件夹的账户"));
    m_join->hide();
    auto *joinLine = SettingsParts::row(0);
    joinLine->addWidget(m_join);
    joinLine->addStretch(1);
    column()->addLayout(joinLine);

    m_journalProblem->setObjectName(QStringLiteral("syncJournalProblem"));
    m_journalProblem->setWordWrap(true);
    m_journalProblem->setPalette(problemPalette);
    // This text does not vary, so it is set once here and render() only switches its visibility;
    // the folder concerned goes into the separate label below it.
    SettingsText::setKey(m_journalProblem,
                         QStringLiteral("同步无法进行：存放同步记录的文件夹不能使用（无法创建，或它或指向它的"
                                        "链接属于另一个用户）。本地想法已保留。"));
    m_journalProblem->hide();
    column()->addWidget(m_journalProblem);
    m_journalFolder->setObjectName(QStringLiteral("syncJournalFolder"));
    m_journalFolder->setTextElideMode(Qt::ElideMiddle);
    m_journalFolder->setFont(briskletMonospacedFont(10));
    m_journalFolder->setPalette(problemPalette);
    m_journalFolder->hide();
    column()->addWidget(m_journalFolder);

    auto *storage = new SettingsGroup(QStringLiteral("存储"));
    m_size->setObjectName(QStringLiteral("localSize"));
    storage->addWidget(new SettingsRow(QStringLiteral("本机数据库"), m_size));
    column()->addWidget(storage);

    QLabel *note = SettingsParts::secondaryLabel(10);
    note->setObjectName(QStringLiteral("syncNote"));
    SettingsText::setKey(note, QStringLiteral("iCloud 同步的开关在菜单栏里，这一页只做只读展示。"));
    column()->addWidget(note);

    connect(m_choose, &QPushButton::clicked, this, &SyncSettingsPage::chooseFolder);
    // The click goes straight to SyncFolder, and the page changes nothing itself; the labels and
    // this button follow when changed triggers render().
    connect(m_join, &QPushButton::clicked, m_services.syncFolder.get(), &SyncFolder::requestJoin);
    // Also when the status menu's switch could not set the folder up.
    connect(m_services.syncFolder.get(), &SyncFolder::changed, this, &SyncSettingsPage::render);
    // Fills the labels from the current state, since no signal may have arrived by the time the
    // page is first seen.
    render();
}

qint64 SyncSettingsPage::localStoreSize(const QString &storeFile) {
    qint64 total = 0;
    // The empty suffix stands for the database file itself. Files that do not exist add nothing: a
    // database of 40960 bytes with a "-wal" of 8192 and no "-shm" gives 49152, and a store not yet
    // created gives 0.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(storeFile + suffix);
        if (file.isFile()) {
            total += file.size();
        }
    }
    return total;
}

QString SyncSettingsPage::localSizeText(qint64 bytes) {
    // SI units divide by 1000, not 1024, so 49152 bytes read as "49.2 kB" in an English locale.
    // The number format follows the default QLocale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void SyncSettingsPage::appear() {
    // The store can grow without SyncFolder emitting changed, so the size is read again each time
    // the page appears.
    render();
}

void SyncSettingsPage::chooseFolder() {
    // Calling an empty std::function throws, so a service set without a chooser turns the button
    // into a no-op.
    if (!m_services.chooseFolder) {
        return;
    }
    // The default folder is not made until sync is set up: a chooser started at a missing
    // folder opens elsewhere with its name typed in, which it then cannot find.
    const QString current = m_services.syncFolder->path();
    const QString chosen = m_services.chooseFolder(QFileInfo(current).isDir() ? current : QDir::homePath());
    // An empty result means the dialog was cancelled, and the current folder stays.
    if (chosen.isEmpty()) {
        return;
    }
    // The folder gets an account unless another machine gave it one already; one
    // that cannot hold it is not kept, and render() says why.
    m_services.syncFolder->choose(chosen);
}

void SyncSettingsPage::render() {
    const QString folder = m_services.syncFolder->path();
    // A path is not a translation key, so it is set as fixed text; the tooltip carries the full
    // path when the label elides it.
    SettingsText::setFixed(m_folder, folder);
    m_folder->setToolTip(folder);
    if (const auto problem = m_services.syncFolder->problem()) {
        SettingsText::setKey(m_folderProblem, folderProblem(*problem));
        m_folderProblem->show();
    } else {
        // Hiding leaves the old text and key in place, which does no harm because the key is set
        // again before the label is next shown.
        m_folderProblem->hide();
    }
    const FolderAccountProblem account = m_services.syncFolder->accountProblem();
    // The explanation and the join button always change together, so the offer is never seen
    // without its reason. Any problem other than anotherAccount gets the text about a missing
    // account file.
    if (account == FolderAccountProblem::none) {
        m_accountProblem->hide();
        m_join->hide();
    } else {
        SettingsText::setKey(
            m_accountProblem,
            account == FolderAccountProblem::anotherAccount
                ? QStringLiteral(
                      "同步已暂停：同步文件夹属于另一个同步账户（另一台设备重新设置了它，或它的 account.json "
                      "被替换）。加入该账户后，本机想法会重新同步，不会丢失。")
                : QStringLiteral("同步文件夹里没有账户文件（account."
                                 "json）。加入后会在那里重新设置账户，本机想法会重新同步，"
                                 "不会丢失。"));
        m_accountProblem->show();
        m_join->show();
    }
    const std::optional<QString> journalFolder = m_services.syncFolder->journalFolderProblem();
    m_journalProblem->setVisible(journalFolder.has_value());
    m_journalFolder->setVisible(journalFolder.has_value());
    // With no journal problem the text and tooltip are emptied as well as hidden, so an earlier
    // path does not linger.
    SettingsText::setFixed(m_journalFolder, journalFolder.value_or(QString()));
    m_journalFolder->setToolTip(journalFolder.value_or(QString()));
    // Looks at the files on disk at every render, so the size is also brought up to date when only
    // the sync state has changed.
    SettingsText::setFixed(m_size, localSizeText(localStoreSize(m_services.storeFile)));
}
