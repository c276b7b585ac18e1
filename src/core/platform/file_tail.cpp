#include "platform/file_tail.h"

#include <cstring>

namespace {

// What a long line is searched and streamed in: small enough never to matter in memory.
constexpr qint64 step = 1 << 20;

} // namespace

FileTail::FileTail(RegularFile file, qint64 window)
    : m_file(std::move(file))
    , m_window(window)
    , m_left(window)
    , m_end(m_file.status().st_size) {}

std::expected<FileTail, RegularFileError> FileTail::open(const QString &path, qint64 window) {
    auto file = RegularFile::open(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    return FileTail(std::move(*file), qMax<qint64>(window, 0));
}

std::expected<qint64, RegularFileError> FileTail::lineStart(qint64 offset) {
    while (offset > 0) {
        const qint64 from = qMax<qint64>(0, offset - step);
        const auto bytes = m_file.readAt(from, offset - from);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        const auto *found =
            static_cast<const char *>(::memrchr(bytes->constData(), '\n', size_t(bytes->size())));
        if (found) {
            return from + (found - bytes->constData()) + 1;
        }
        offset = from;
    }
    return 0;
}

std::expected<std::optional<FileTail::Piece>, RegularFileError> FileTail::previous(const Feed &feedLongLine) {
    if (m_end <= 0) {
        return std::nullopt;
    }
    const qint64 room = qBound<qint64>(0, m_left, m_end);
    const qint64 from = m_end - room;
    if (room > 0 && from == 0) {
        auto bytes = m_file.readAt(0, m_end);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        m_left -= m_end;
        m_end = 0;
        return Piece{std::move(*bytes)};
    }
    if (room > 0) {
        // From one byte before the room: a line feed there means the room starts a line.
        auto bytes = m_file.readAt(from - 1, room + 1);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        const qsizetype newline = bytes->indexOf('\n');
        if (newline >= 0) {
            const qint64 start = from + newline;
            bytes->remove(0, newline + 1);
            // The line feed before them ends the line before: it takes its byte now.
            m_left -= m_end - start + 1;
            m_end = start - 1;
            return Piece{std::move(*bytes)};
        }
    }
    // The line before does not fit in the room left.
    const auto start = lineStart(from);
    if (!start) {
        return std::unexpected(start.error());
    }
    if (m_end - *start <= m_window) {
        m_end = 0;
        return std::nullopt;
    }
    for (qint64 at = *start; at < m_end; at += step) {
        const auto chunk = m_file.readAt(at, qMin(step, m_end - at));
        if (!chunk) {
            return std::unexpected(chunk.error());
        }
        feedLongLine(*chunk);
    }
    m_end = qMax<qint64>(*start - 1, 0);
    return Piece{{}, true};
}
