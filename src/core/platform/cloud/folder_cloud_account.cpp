/*
 * Keeps the account identifier of a shared folder in one small JSON file and finds out which
 * folder to use. setUp() reads first and creates an account only when read() reports none; any
 * unclear state stops it, so an existing file is not replaced. Both do their file work through
 * CloudRecordFile and depend on the errno it leaves.
 */
#include "platform/cloud/folder_cloud_account.h"

#include "platform/cloud/cloud_record_file.h"
#include "platform/user_defaults.h"
#include "platform/uuid.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace {

const QString accountFile = QStringLiteral("account.json");

} // namespace

namespace FolderCloudAccount {

Reading read(const QString &root) {
    // An oversized file ends as couldNotDetermine and not as noAccount, which keeps setUp() from
    // treating the folder as new.
    const auto file = CloudRecordFile::read(root + u'/' + accountFile, CloudRecordFile::Source::sharedRecord);
    if (!file) {
        // No folder, or a folder nobody set up: no account. Anything else
        // (no permission, a folder in the file's place) is not known.
        return Reading{errno == ENOENT || errno == ENOTDIR ? CloudAccountStatus::noAccount
                                                           : CloudAccountStatus::couldNotDetermine,
                       {}};
    }
    const QJsonDocument document = QJsonDocument::fromJson(file->bytes);
    const QJsonValue id = document.object().value(QStringLiteral("accountID"));
    // An identifier of blanks only counts as missing, but a usable one is returned untrimmed,
    // since it has to compare equal wherever it is read.
    if (!document.isObject() || !id.isString() || id.toString().trimmed().isEmpty()) {
        // Half-written by a sync tool, or damaged.
        return Reading{CloudAccountStatus::couldNotDetermine, {}};
    }
    return Reading{CloudAccountStatus::available, id.toString()};
}

std::expected<SetUp, CloudDatabaseError> setUp(const QString &root) {
    if (const Reading existing = read(root); existing.status == CloudAccountStatus::available) {
        return SetUp{existing.accountID, false};
    } else if (existing.status != CloudAccountStatus::noAccount) {
        return std::unexpected(CloudDatabaseError::unreadableRecord);
    }
    if (!CloudRecordFile::makeFolder(root)) {
        return std::unexpected(CloudDatabaseError::storageFailure);
    }
    const QString id = Uuid::format(Uuid::create());
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("accountID"), id}}).toJson(QJsonDocument::Compact);
    // The read above does not settle who is first: two callers may both have seen no account.
    // Replace::never lets one create the file and sends the other to the branch below.
    const auto written = CloudRecordFile::write(root, accountFile, bytes, CloudRecordFile::Replace::never);
    if (!written && written.error() == CloudDatabaseError::serverRecordChanged) {
        // Another machine set the folder up first: join its account.
        const Reading winner = read(root);
        if (winner.status == CloudAccountStatus::available) {
            return SetUp{winner.accountID, false};
        }
        return std::unexpected(CloudDatabaseError::unreadableRecord);
    }
    if (!written) {
        return std::unexpected(written.error());
    }
    return SetUp{id, true};
}

QString defaultFolder() {
    return QDir::homePath() + QStringLiteral("/Sync/Pebblewright");
}

QString folder(const UserDefaults &defaults) {
    const auto stored = defaults.string(QString::fromLatin1(folderKey));
    // Trimming serves only the test for blank text; the stored path is returned with its spaces.
    return stored && !stored->trimmed().isEmpty() ? *stored : defaultFolder();
}

} // namespace FolderCloudAccount
