#pragma once

#include "platform/cloud/cloud_database.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <expected>
#include <optional>

// The bytes of one record file and the file operations of the folder backend.
namespace CloudRecordFile {

// "PWRECORD 1 <payload length> <escaped record type>\n" then the payload.
QByteArray encode(const QString &recordType, const QByteArray &payload);
// The type and payload, or none for a file that is damaged or still being
// written (a payload shorter or longer than its header says).
struct Decoded {
    QString recordType;
    QByteArray payload;
};
std::optional<Decoded> decode(const QByteArray &bytes);

// Identifies one version of a file: a new file (every write renames a new one
// into place) or a change in place gives another identity.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 size = 0;

    bool operator==(const Identity &) const = default;
    QString changeTag() const;
};
Identity identity(const struct stat &info);

enum class Replace { always, never };

// Writes the bytes into a temporary dotfile in the folder, fsyncs it and renames
// it to the name; with Replace::never an existing file wins and the result is
// serverRecordChanged. The folder is fsynced afterwards.
std::expected<Identity, CloudDatabaseError> write(const QString &folder, const QString &name,
                                                  const QByteArray &bytes, Replace mode);
// Reads a whole regular file; none when it cannot be opened or read (errno
// tells why). A shared folder is written by others: a record file is never
// followed through a symbolic link and never read beyond a size limit.
struct Read {
    QByteArray bytes;
    Identity identity;
};
enum class Source { ownFile, sharedRecord };
inline constexpr qint64 recordSizeLimit = 64 * 1024 * 1024;
std::optional<Read> read(const QString &path, Source source = Source::ownFile);
// Creates the folder and any missing parents, owner-only.
bool makeFolder(const QString &path);

} // namespace CloudRecordFile
