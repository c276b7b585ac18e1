#pragma once

#include <QByteArray>

// Writing through a raw file descriptor, for files that must reach the disk whole.
namespace FileDescriptors {

// Writes every byte, resuming after interruptions and short writes.
bool writeAll(int fd, const QByteArray &bytes);
// Closes the descriptor; false when close() reports an error (a write may not have reached the disk).
bool closeChecked(int fd);
// Makes a rename inside the folder durable; a folder that cannot be opened is passed over.
void syncFolder(const QByteArray &nativeFolder);

} // namespace FileDescriptors
