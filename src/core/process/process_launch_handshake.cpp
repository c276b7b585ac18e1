/*
 * Exchanges process ids with the launcher through two small files in a folder created for one run.
 * `make` creates the folder, `readyProcessID` can be polled until it yields an id, and
 * `acknowledge` then writes the answer. No destructor removes the folder, so whoever holds the
 * handshake has to call `cleanup`.
 */
#include "process/process_launch_handshake.h"

#include "platform/uuid.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 maximumHandshakeFileSize = 64;

} // namespace

ProcessLaunchHandshake::ProcessLaunchHandshake(QString directoryPath)
    : m_directoryPath(std::move(directoryPath)) {}

std::expected<ProcessLaunchHandshake, ProcessRunnerError> ProcessLaunchHandshake::make() {
    const QString path =
        QDir::tempPath() + QStringLiteral("/Pebblewright-Launch-") + Uuid::format(Uuid::create());
    // No missing parents, and an existing folder of that name is never reused.
    if (mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
        return std::unexpected(ProcessRunnerError::processGroupHandshakeFailed);
    }
    return ProcessLaunchHandshake(path);
}

QString ProcessLaunchHandshake::readyPath() const {
    return m_directoryPath + QStringLiteral("/ready");
}

QString ProcessLaunchHandshake::acknowledgementPath() const {
    return m_directoryPath + QStringLiteral("/ack");
}

std::optional<pid_t> ProcessLaunchHandshake::readyProcessID() const {
    QFile file(readyPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Asking for one byte more than the limit tells a file of exactly 64 bytes from a longer one.
    const QByteArray bytes = file.read(maximumHandshakeFileSize + 1);
    if (bytes.size() > maximumHandshakeFileSize) {
        return std::nullopt;
    }
    return parseHandshakeFile(bytes);
}

// "+12" and " 12" with a newline both give 12; "12a", a lone "-" and blank content give none. Zero
// and negative ids are returned as they stand.
std::optional<pid_t> ProcessLaunchHandshake::parseHandshakeFile(const QByteArray &bytes) {
    if (bytes.size() > maximumHandshakeFileSize) {
        return std::nullopt;
    }
    const QString trimmed = QString::fromUtf8(bytes).trimmed();
    QStringView text(trimmed);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 magnitude = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (character.unicode() - u'0');
        // The magnitude may reach 2147483648 because -2147483648 is a valid 32-bit value; the
        // check after the loop turns away the positive one. Testing at every digit also keeps the
        // 64-bit sum from overflowing on long input.
        if (magnitude > qint64(std::numeric_limits<qint32>::max()) + 1) {
            return std::nullopt;
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

std::expected<void, ProcessRunnerError> ProcessLaunchHandshake::acknowledge(pid_t processID) const {
    // `O_EXCL` makes a second acknowledgement fail, since the file already exists.
    const int descriptor = open(QFile::encodeName(acknowledgementPath()).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        return std::unexpected(ProcessRunnerError::processGroupHandshakeFailed);
    }
    const QByteArray content = QByteArray::number(processID) + '\n';
    const ssize_t written = write(descriptor, content.constData(), static_cast<size_t>(content.size()));
    // Closed before the result is checked, so both outcomes release the descriptor. A short write
    // counts as a failure.
    close(descriptor);
    if (written != content.size()) {
        return std::unexpected(ProcessRunnerError::processGroupHandshakeFailed);
    }
    return {};
}

void ProcessLaunchHandshake::cleanup() const {
    QDir(m_directoryPath).removeRecursively();
}
