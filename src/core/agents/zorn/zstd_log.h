#pragma once

#include <QByteArray>
#include <QString>

// Reading the Zorn host's zstd-compressed logs in-process, in a stream, so a
// large or hostile file never costs more memory than the caller's cap.
namespace ZstdLog {

// The first `maxBytes` decompressed bytes of the file (fewer when it ends sooner).
// Concatenated frames are read one after the other. A truncated or damaged file
// gives what was decoded before the damage; a missing file or one that is not
// zstd at all gives nothing.
QByteArray decompress(const QString &path, qsizetype maxBytes);

} // namespace ZstdLog
