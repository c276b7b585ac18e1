#pragma once

#include "platform/regular_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

// A file's lines read from its end back, a piece at a time, for a caller that wants only
// the last ones from a file that may be larger than memory. The whole lines handed over
// come to at most `window` bytes in all. A line longer than the whole window is never
// held: it comes through a feed, in pieces from its start, for the caller to keep what it
// needs of it, and costs nothing of the window.
class FileTail {
public:
    static std::expected<FileTail, RegularFileError> open(const QString &path, qint64 window);

    struct Piece {
        QByteArray lines;      // whole lines in file order, line feeds between them
        bool longLine = false; // `lines` is empty: one line came through the feed
    };
    using Feed = std::function<void(QByteArrayView)>;

    // The lines before those already handed over; none at the start of the file, or where
    // the line before would not fit in what is left of the window.
    std::expected<std::optional<Piece>, RegularFileError> previous(const Feed &feedLongLine);

private:
    FileTail(RegularFile file, qint64 window);
    // Where the line holding the byte before `offset` starts.
    std::expected<qint64, RegularFileError> lineStart(qint64 offset);

    RegularFile m_file;
    qint64 m_window;
    qint64 m_left;
    qint64 m_end; // the lines before this offset are still to come
};
