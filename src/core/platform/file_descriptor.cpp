/*
 * Thin helpers over write(), close() and fsync() on raw descriptors, which report failure through
 * their result, except for the folder sync.
 */
#include "platform/file_descriptor.h"

#include "platform/unique_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileDescriptors {

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) {
                // Interrupted before anything was written, so the same range is tried again.
                continue;
            }
            return false;
        }
        // A short write moves the start: 4 of 10 bytes written leaves 6 from offset 4.
        done += written;
    }
    return true;
}

bool closeChecked(int fd) {
    return fd >= 0 && ::close(fd) == 0;
}

void syncFolder(const QByteArray &nativeFolder) {
    const UniqueDescriptor fd(::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

} // namespace FileDescriptors
