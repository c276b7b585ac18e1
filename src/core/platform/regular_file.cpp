#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

RegularFile::RegularFile(UniqueDescriptor descriptor, const struct stat &status)
    : m_descriptor(std::move(descriptor))
    , m_status(status) {}

std::expected<RegularFile, RegularFileError> RegularFile::open(const QString &path, Links links) {
    if (path.isEmpty()) {
        return std::unexpected(RegularFileError::absent);
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    // O_NOCTTY: a terminal device must never become our controlling terminal.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    UniqueDescriptor descriptor(::open(QFile::encodeName(path).constData(), flags));
    if (descriptor.get() < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return std::unexpected(RegularFileError::absent);
        case ELOOP: // a link where none is taken
        case ENXIO: // a socket, or a device with nothing behind it
        case EISDIR:
        case ENODEV:
            return std::unexpected(RegularFileError::notRegular);
        default:
            return std::unexpected(RegularFileError::unreadable);
        }
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        return std::unexpected(RegularFileError::unreadable);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(RegularFileError::notRegular);
    }
    return RegularFile(std::move(descriptor), status);
}

std::expected<qint64, RegularFileError> RegularFile::read(char *buffer, qint64 size) {
    while (true) {
        const ssize_t got = ::read(m_descriptor.get(), buffer, size_t(size));
        if (got >= 0) {
            return qint64(got);
        }
        if (errno != EINTR) {
            // EAGAIN included: a regular file that would make us wait is not read.
            return std::unexpected(RegularFileError::unreadable);
        }
    }
}

std::expected<QByteArray, RegularFileError> RegularFile::read(qint64 maxBytes) {
    QByteArray bytes;
    if (maxBytes <= 0) {
        return bytes;
    }
    // The stated size is a hint only: the file may grow or shrink while it is read.
    constexpr qint64 step = 1 << 20;
    bytes.reserve(qsizetype(qMin(maxBytes, qMax<qint64>(m_status.st_size, 0) + 1)));
    while (bytes.size() < maxBytes) {
        const qsizetype before = bytes.size();
        const qint64 room = qMin(maxBytes - before, step);
        bytes.resize(before + qsizetype(room));
        const auto got = read(bytes.data() + before, room);
        if (!got) {
            return std::unexpected(got.error());
        }
        bytes.resize(before + qsizetype(*got));
        if (*got == 0) {
            break;
        }
    }
    return bytes;
}

std::expected<QByteArray, RegularFileError> RegularFile::readAll(const QString &path, qint64 limit) {
    auto file = open(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    if (file->status().st_size > limit) {
        return std::unexpected(RegularFileError::tooLarge);
    }
    // One byte past the limit tells a file at the limit from one that grew past it.
    auto bytes = file->read(limit < std::numeric_limits<qint64>::max() ? limit + 1 : limit);
    if (bytes && bytes->size() > limit) {
        return std::unexpected(RegularFileError::tooLarge);
    }
    return bytes;
}

std::expected<QByteArray, RegularFileError> RegularFile::readAt(qint64 offset, qint64 size) {
    QByteArray bytes(qsizetype(qMax<qint64>(size, 0)), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::pread(m_descriptor.get(), bytes.data() + have, size_t(bytes.size() - have),
                                    off_t(offset + have));
        if (got > 0) {
            have += got;
        } else if (got == 0 || errno != EINTR) {
            // Cut short: the file shrank under us.
            return std::unexpected(RegularFileError::unreadable);
        }
    }
    return bytes;
}

std::expected<void, RegularFileError> RegularFile::openInto(QFile &file, const QString &path) {
    auto opened = open(path);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    if (!file.open(opened->descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return std::unexpected(RegularFileError::unreadable);
    }
    opened->m_descriptor.release();
    return {};
}
