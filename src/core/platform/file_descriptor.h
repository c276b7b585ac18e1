#pragma once

#include <QByteArray>

// An open POSIX file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now; false when close() reports an error (a write may not have reached the disk).
    bool close();

private:
    int m_fd;
};

namespace FileDescriptors {

// Writes every byte, resuming after interruptions and short writes.
bool writeAll(int fd, const QByteArray &bytes);
// Makes a rename inside the folder durable; a folder that cannot be opened is passed over.
void syncFolder(const QByteArray &nativeFolder);

} // namespace FileDescriptors
