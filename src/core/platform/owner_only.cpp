#include "platform/owner_only.h"

#include "platform/unique_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace

bool makeFolder(const QString &folder) {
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
            return false;
        }
    }
    struct stat status {};
    return ::stat(QFile::encodeName(absolute).constData(), &status) == 0 && S_ISDIR(status.st_mode);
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
