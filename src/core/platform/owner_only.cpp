#include "platform/owner_only.h"

#include "platform/unique_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnerOnly {

namespace {

constexpr mode_t groupAndOthers = S_IRWXG | S_IRWXO;

// Sets `mode` when the path (followed) exists and grants group or others anything.
bool tighten(const QByteArray &native, mode_t mode) {
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        return errno == ENOENT;
    }
    return (status.st_mode & groupAndOthers) == 0 || ::chmod(native.constData(), mode) == 0;
}

// As many links in a row as the kernel itself follows.
constexpr int maxLinkHops = 40;

std::optional<QByteArray> linkTarget(const QByteArray &link, off_t size) {
    QByteArray target(qsizetype(size > 0 ? size : 4096) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    // A link that grew since it was looked at is taken as not there.
    if (length < 0 || length >= target.size()) {
        return std::nullopt;
    }
    target.truncate(length);
    if (target.startsWith('/')) {
        return target;
    }
    const qsizetype slash = link.lastIndexOf('/');
    return link.left(slash + 1) + target;
}

// The folder itself and every link that leads to it must be the user's own.
std::expected<void, FolderError> check(const QString &absolute) {
    QByteArray current = QFile::encodeName(absolute);
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.constData(), &status) != 0) {
            return std::unexpected(hop > 0 && errno == ENOENT ? FolderError::danglingLink
                                                              : FolderError::notMade);
        }
        if (status.st_uid != ::geteuid()) {
            return std::unexpected(S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode)
                                       ? FolderError::otherOwner
                                       : FolderError::notMade);
        }
        if (!S_ISLNK(status.st_mode)) {
            return S_ISDIR(status.st_mode) ? std::expected<void, FolderError>()
                                           : std::unexpected(FolderError::notMade);
        }
        const auto target = linkTarget(current, status.st_size);
        if (!target) {
            return std::unexpected(FolderError::notMade);
        }
        current = *target;
    }
    return std::unexpected(FolderError::notMade);
}

const char *reason(FolderError error) {
    switch (error) {
    case FolderError::notMade:
        return "it cannot be created, or something other than a folder is in its place";
    case FolderError::danglingLink:
        return "it is a link to nothing";
    case FolderError::otherOwner:
        return "it, or a link leading to it, belongs to another user";
    }
    return "";
}

// Once per path and reason: a pass that retries every few seconds does not fill the log.
void warnOnce(const QString &folder, FolderError error) {
    static std::mutex mutex;
    static QSet<QString> warned;
    {
        const std::lock_guard lock(mutex);
        const QString key = QString::number(int(error)) + u':' + folder;
        if (warned.contains(key)) {
            return;
        }
        warned.insert(key);
    }
    qWarning("Pebblewright: the folder %s is not used: %s", qPrintable(folder), reason(error));
}

} // namespace

std::expected<void, FolderError> makeFolder(const QString &folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString path;
    for (const QString &part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat existing {};
        // Some file systems answer mkdir of an existing folder with a permission error.
        if (::stat(native.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            continue;
        }
        // mkdir applies the umask, which only ever takes bits away from 0700.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            break;
        }
    }
    auto checked = check(absolute);
    if (!checked) {
        warnOnce(absolute, checked.error());
    }
    return checked;
}

bool tightenFolder(const QString &folder) {
    return tighten(QFile::encodeName(folder), 0700);
}

bool createFile(const QString &path) {
    UniqueDescriptor created(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return created.get() >= 0 || errno == EEXIST;
}

bool tightenFile(const QString &path) {
    return tighten(QFile::encodeName(path), 0600);
}

} // namespace OwnerOnly
