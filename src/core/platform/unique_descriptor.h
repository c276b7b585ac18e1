#pragma once

#include <QByteArray>

#include <cerrno>
#include <utility>

#include <unistd.h>

// Owns one file descriptor and closes it.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor)
        : m_descriptor(descriptor) {}
    UniqueDescriptor(UniqueDescriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    ~UniqueDescriptor() { reset(); }

    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }
    // Closes now, ignoring errors.
    void reset() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    // Closes now and tells whether the close succeeded: after a write, a failed
    // close can mean the data never reached the file.
    bool close() { return ::close(std::exchange(m_descriptor, -1)) == 0; }
    // Writes all the bytes, going on after interruptions; 0 or the errno of the failure.
    int writeAll(const QByteArray &bytes) const {
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const ssize_t written =
                ::write(m_descriptor, bytes.constData() + offset, size_t(bytes.size() - offset));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            offset += written;
        }
        return 0;
    }

private:
    int m_descriptor = -1;
};
