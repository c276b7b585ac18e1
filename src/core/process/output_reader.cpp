/*
 * A reader thread moves bytes from the pipe into a capped buffer, while callers take copies of
 * that buffer or look for JSON response ids in it. The thread stops at end of file, on a read
 * error, or when `finish` writes to the eventfd and then joins it. One lock guards the buffer, the
 * end flag, the scan offset and the ids found so far. The destructor stops the thread before it
 * closes the descriptors, so a running `poll` never loses them.
 */
#include "process/output_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Accepts a JSON number only when it has no fraction and lies within ±2^53, the range where a
// double can hold every integer. So 7.0 gives 7, while 7.5 and 1e300 give none, and the cast below
// cannot overflow.
std::optional<qint64> integerValue(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

} // namespace

std::optional<qint64> responseIDOfLine(const QByteArray &line) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const auto object = document.object();
    // `value` yields undefined for a missing key, so a line without "error" and one with a null
    // "error" both go on to the id check.
    const auto errorMember = object.value(QStringLiteral("error"));
    if (!errorMember.isUndefined() && !errorMember.isNull()) {
        if (!errorMember.isObject()) {
            return std::nullopt;
        }
        const auto payload = errorMember.toObject();
        if (!integerValue(payload.value(QStringLiteral("code"))) ||
            !payload.value(QStringLiteral("message")).isString()) {
            return std::nullopt;
        }
    }
    const auto idMember = object.value(QStringLiteral("id"));
    if (idMember.isUndefined() || idMember.isNull()) {
        return std::nullopt;
    }
    return integerValue(idMember);
}

OutputReader::OutputReader(int descriptor, qsizetype maximumByteCount)
    : m_descriptor(descriptor)
    , m_wakeDescriptor(eventfd(0, EFD_CLOEXEC))
    , m_maximumByteCount(maximumByteCount) {}

OutputReader::~OutputReader() {
    finish(0);
    if (m_wakeDescriptor >= 0) {
        close(m_wakeDescriptor);
    }
    if (m_descriptor >= 0) {
        close(m_descriptor);
    }
}

void OutputReader::start() {
    m_thread = std::thread([this] { readUntilEnd(); });
}

void OutputReader::readUntilEnd() {
    std::array<char, 65536> buffer;
    while (true) {
        std::array<pollfd, 2> entries{pollfd{m_descriptor, POLLIN, 0}, pollfd{m_wakeDescriptor, POLLIN, 0}};
        // Without an eventfd only the pipe is polled, and the second entry keeps its initial
        // `revents` of 0.
        const int ready = poll(entries.data(), m_wakeDescriptor >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The wake-up is checked before the pipe, so a stop request wins even while bytes are
        // still waiting.
        if (ready < 0 || (entries[1].revents & POLLIN) != 0) {
            break;
        }
        const ssize_t count = read(m_descriptor, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        std::lock_guard guard(m_lock);
        // Reading goes on when the buffer is full. With a cap of 10 and 8 bytes held, a read of 5
        // appends 2 and drops 3.
        const qsizetype room = m_maximumByteCount - m_data.size();
        if (room > 0) {
            m_data.append(buffer.data(), std::min<qsizetype>(room, count));
        }
    }
    markFinished();
}

void OutputReader::markFinished() {
    {
        std::lock_guard guard(m_lock);
        m_didFinish = true;
    }
    m_finishedCondition.notify_all();
}

QByteArray OutputReader::finish(double seconds) {
    // Not joinable before `start` or after an earlier `finish`; such a call just returns the
    // captured bytes.
    if (m_thread.joinable()) {
        {
            std::unique_lock guard(m_lock);
            m_finishedCondition.wait_for(guard, std::chrono::duration<double>(std::max(seconds, 0.0)),
                                         [this] { return m_didFinish; });
        }
        // A grandchild outside the group may still hold the pipe open: stop anyway.
        if (m_wakeDescriptor >= 0) {
            // An eventfd takes 8-byte writes. Nobody reads the counter back, so it stays readable
            // and the thread sees it even if it was not in `poll` at that moment.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(m_wakeDescriptor, &one, sizeof one);
        }
        m_thread.join();
    }
    std::lock_guard guard(m_lock);
    return m_data;
}

QByteArray OutputReader::snapshot() {
    std::lock_guard guard(m_lock);
    return m_data;
}

bool OutputReader::sawResponse(qint64 id) {
    std::lock_guard guard(m_lock);
    scanCompleteJSONLines();
    return m_responseIDs.contains(id);
}

void OutputReader::scanCompleteJSONLines() {
    // Needs `m_lock` held by the caller. For `{"id":1}` plus a newline and a partial line, the
    // newline is at 8 and the offset moves to 9. The partial line stays unread until its own
    // newline arrives, so a line cut off by the cap is never decoded.
    while (true) {
        const qsizetype end = m_data.indexOf('\n', m_responseScanOffset);
        if (end < 0) {
            return;
        }
        const QByteArray line = m_data.mid(m_responseScanOffset, end - m_responseScanOffset);
        m_responseScanOffset = end + 1;
        if (const auto id = responseIDOfLine(line)) {
            m_responseIDs.insert(*id);
        }
    }
}
