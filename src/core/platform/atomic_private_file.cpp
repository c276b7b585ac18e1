/*
 * Replaces a file as a whole, in a folder only its owner can enter, and reads such files back.
 * write() fills a temporary file beside the target and renames it over the target, so readers see
 * either the old contents or the new.
 */
#include "platform/atomic_private_file.h"

#include "platform/file_descriptor.h"
#include "platform/owner_only.h"
#include "platform/unique_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicPrivateFile {

std::expected<void, Error> makePrivateFolder(const QString &folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!OwnerOnly::makeFolder(absolute)) {
        return std::unexpected(Error::folderNotMade);
    }
    // A link is followed: the mode set is its folder's.
    const QByteArray native = QFile::encodeName(absolute);
    struct stat status {};
    // chmod runs only when the mode differs, so a folder already at 0700 is left alone.
    if (::stat(native.constData(), &status) != 0 ||
        ((status.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)) {
        return std::unexpected(Error::folderNotMade);
    }
    return {};
}

std::expected<void, Error> write(const QString &path, const QByteArray &bytes) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (auto made = makePrivateFolder(folder); !made) {
        return made;
    }
    // Being in the same folder keeps the rename within one file system. mkostemp replaces the X's
    // in place, so `pattern` then holds the real name for unlink and rename.
    QByteArray pattern =
        QFile::encodeName(folder + u'/' + u'.' + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file 0600 and never follows a link; no child process inherits it.
    UniqueDescriptor temporary(::mkostemp(pattern.data(), O_CLOEXEC));
    if (temporary.get() < 0) {
        return std::unexpected(Error::notWritten);
    }
    // The data must reach the disk before the rename, or a crash could leave the target name with
    // incomplete contents. release() gives up ownership, so the descriptor is not closed twice.
    if (!FileDescriptors::writeAll(temporary.get(), bytes) || ::fsync(temporary.get()) != 0 ||
        !FileDescriptors::closeChecked(temporary.release())) {
        ::unlink(pattern.constData());
        return std::unexpected(Error::notWritten);
    }
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ::unlink(pattern.constData());
        return std::unexpected(Error::notReplaced);
    }
    // Make the rename itself durable; a failure here leaves a correct file, so it is not reported.
    FileDescriptors::syncFolder(QFile::encodeName(folder));
    return {};
}

std::expected<QByteArray, Error> read(const QString &path) {
    QFile file(path);
    if (!file.exists()) {
        return std::unexpected(Error::missing);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(Error::unreadable);
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even after an error; only this check tells a partial read from
    // a full one.
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(Error::unreadable);
    }
    return bytes;
}

} // namespace AtomicPrivateFile
