#pragma once

#include "platform/unique_descriptor.h"

#include <QByteArray>
#include <QString>

#include <expected>

#include <sys/stat.h>

class QFile;

enum class RegularFileError {
    absent,     // nothing at the path, or a missing folder on the way
    notRegular, // a folder, FIFO, socket or device (also behind a link)
    unreadable, // there, but it cannot be opened or read
    tooLarge,   // more bytes than the caller takes
};

// A file another program owns, opened for reading only when it is a regular file.
// Opening never waits: a FIFO would block until a writer comes, a link to
// /dev/zero would never end, so anything but a regular file is refused after
// links are followed. The descriptor stays non-blocking, which regular files
// on local file systems ignore.
class RegularFile {
public:
    enum class Links {
        follow,
        refuse, // the last component must not be a symbolic link
    };

    static std::expected<RegularFile, RegularFileError> open(const QString &path,
                                                             Links links = Links::follow);
    // The whole file; tooLarge when it holds more than `limit` bytes.
    static std::expected<QByteArray, RegularFileError> readAll(const QString &path, qint64 limit);
    // Opens `file` read-only on the regular file at the path; the QFile owns the descriptor.
    static std::expected<void, RegularFileError> openInto(QFile &file, const QString &path);

    int descriptor() const { return m_descriptor.get(); }
    // The file's status when it was opened.
    const struct stat &status() const { return m_status; }
    // At most `maxBytes` from the current position; fewer at the end of the file.
    std::expected<QByteArray, RegularFileError> read(qint64 maxBytes);
    // Reads into the buffer; 0 at the end of the file.
    std::expected<qint64, RegularFileError> read(char *buffer, qint64 size);
    // Exactly `size` bytes from `offset`, leaving the current position alone; unreadable
    // when the file ends before them.
    std::expected<QByteArray, RegularFileError> readAt(qint64 offset, qint64 size);

private:
    RegularFile(UniqueDescriptor descriptor, const struct stat &status);

    UniqueDescriptor m_descriptor;
    struct stat m_status {};
};
