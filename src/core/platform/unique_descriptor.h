/*
 * Ties a file descriptor to a move-only object, with -1 meaning that it holds none, so that one
 * owner closes it once.
 */
#pragma once

#include <utility>

#include <unistd.h>

// Owns one file descriptor and closes it.
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int descriptor = -1)
        : m_descriptor(descriptor) {}
    UniqueDescriptor(UniqueDescriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    // The old descriptor is closed before the new one is taken; the self check keeps a self-move
    // from closing it.
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;

    int get() const { return m_descriptor; }
    // Hands ownership to the caller, who must close the descriptor from then on.
    int release() { return std::exchange(m_descriptor, -1); }
    // Closes now; errors are of no use here (FileDescriptors::closeChecked reports them).
    void reset() {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};
