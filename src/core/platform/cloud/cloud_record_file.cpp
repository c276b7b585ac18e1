/*
 * Encodes records as one header line plus payload, and writes and reads such files in a folder
 * that others may change at the same time. A write goes to a temporary file, is synced, and only
 * then gets its final name, so a reader finds a whole file under that name. Both write() and
 * read() return the file's identity, from which callers derive the change tag. A failed read()
 * leaves its reason in errno, which callers must look at before any other call.
 */
#include "platform/cloud/cloud_record_file.h"

#include "platform/cloud/cloud_file_name.h"
#include "platform/file_descriptor.h"
#include "platform/regular_file.h"
#include "platform/unique_descriptor.h"
#include "platform/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray magic = QByteArrayLiteral("PWRECORD 1 ");

// Moves the file into place unless the name exists; falls back to link() where
// the file system has no RENAME_NOREPLACE.
int renameNoReplace(const char *from, const char *to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These codes mean that the call or the flag is not supported. Any other, EEXIST above all, is
    // a real result and stays in errno for write().
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return -1;
    }
    if (::link(from, to) != 0) {
        return -1;
    }
    ::unlink(from);
    return 0;
}

} // namespace

namespace CloudRecordFile {

// Type "Idea" with payload "abc" gives "PWRECORD 1 3 Idea", a newline and "abc". Escaping the type
// keeps spaces and newlines out of it, so decode() can split the header at the first of each.
QByteArray encode(const QString &recordType, const QByteArray &payload) {
    QByteArray bytes = magic;
    bytes += QByteArray::number(payload.size());
    bytes += ' ';
    bytes += CloudFileName::escape(recordType).toLatin1();
    bytes += '\n';
    bytes += payload;
    return bytes;
}

std::optional<Decoded> decode(const QByteArray &bytes) {
    if (!bytes.startsWith(magic)) {
        return std::nullopt;
    }
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0) {
        return std::nullopt;
    }
    const QByteArray header = bytes.mid(magic.size(), lineEnd - magic.size());
    const qsizetype space = header.indexOf(' ');
    if (space <= 0) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 length = header.left(space).toLongLong(&ok);
    const auto type = CloudFileName::unescape(QString::fromLatin1(header.mid(space + 1)));
    // For the "Idea" example the newline is at 17 and the size is 21, so 21 - 17 - 1 = 3 matches
    // the header. An empty type fails too, since unescape() refuses empty text.
    if (!ok || length < 0 || !type || bytes.size() - lineEnd - 1 != length) {
        return std::nullopt;
    }
    return Decoded{*type, bytes.mid(lineEnd + 1)};
}

// Leaves changedNs out, so a change of permissions alone gives another identity but the same tag.
// Device and inode are in hex: device 16, inode 255, time 5 and size 3 give "10-ff-5-3".
QString Identity::changeTag() const {
    return QStringLiteral("%1-%2-%3-%4").arg(device, 0, 16).arg(inode, 0, 16).arg(modifiedNs).arg(size);
}

Identity identity(const struct stat &info) {
    return Identity{quint64(info.st_dev), quint64(info.st_ino),
                    qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                    qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec, qint64(info.st_size)};
}

std::expected<Identity, CloudDatabaseError> write(const QString &folder, const QString &name,
                                                  const QByteArray &bytes, Replace mode) {
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray target = QFile::encodeName(folder + u'/' + name);
    // The temporary file lies in the target folder because a rename cannot cross file systems. Its
    // leading dot makes CloudFileName::recordName() pass over it.
    const QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.pw-") +
                                              Uuid::format(Uuid::create()) + QStringLiteral(".tmp"));

    UniqueDescriptor fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return std::unexpected(CloudDatabaseError::storageFailure);
    }
    // Syncing before the move keeps a crash from leaving the final name on missing content.
    // release() gives up ownership, so the descriptor is not closed a second time.
    if (!FileDescriptors::writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
        !FileDescriptors::closeChecked(fd.release())) {
        ::unlink(temp.constData());
        return std::unexpected(CloudDatabaseError::storageFailure);
    }
    const int moved = mode == Replace::always ? ::rename(temp.constData(), target.constData())
                                              : renameNoReplace(temp.constData(), target.constData());
    if (moved != 0) {
        // Taken before unlink(), which may overwrite errno.
        const bool exists = errno == EEXIST;
        ::unlink(temp.constData());
        return std::unexpected(exists ? CloudDatabaseError::serverRecordChanged
                                      : CloudDatabaseError::storageFailure);
    }
    FileDescriptors::syncFolder(folderPath);
    // Read after the move, as renaming or linking can alter the change time that the identity
    // includes.
    struct stat info {};
    if (::stat(target.constData(), &info) != 0) {
        return std::unexpected(CloudDatabaseError::storageFailure);
    }
    return identity(info);
}

std::optional<Read> read(const QString &path, Source source) {
    auto file = RegularFile::open(path, source == Source::sharedRecord ? RegularFile::Links::refuse
                                                                       : RegularFile::Links::follow);
    if (!file) {
        // Callers tell a missing file from one that is there but of no use by errno.
        errno = file.error() == RegularFileError::absent ? ENOENT : EINVAL;
        return std::nullopt;
    }
    const struct stat &info = file->status();
    // Only shared files are limited; one of exactly recordSizeLimit bytes still passes.
    if (source == Source::sharedRecord && info.st_size > recordSizeLimit) {
        errno = EINVAL;
        return std::nullopt;
    }
    // A file that shrank while read keeps what was there; one that grew is cut
    // at the size seen, which the record header then finds short.
    auto bytes = file->read(qint64(info.st_size));
    if (!bytes) {
        errno = EIO;
        return std::nullopt;
    }
    return Read{std::move(*bytes), identity(info)};
}

bool makeFolder(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return true;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // Another process may create the folder after the check above, so EEXIST counts as success if
    // a folder is there.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 ||
           (errno == EEXIST && QFileInfo(path).isDir());
}

} // namespace CloudRecordFile
