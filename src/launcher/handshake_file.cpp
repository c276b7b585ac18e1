/*
 * Reads a small file into a fixed buffer, cuts white space off both ends and parses what is left
 * as a signed 32-bit number. A failed step yields no value, so a caller gets either a whole number
 * or nothing.
 */
#include "handshake_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace launcher {

namespace {

constexpr std::size_t maximumHandshakeFileSize = 64;

// Length of the white-space character (ASCII or a Unicode space / line end in
// UTF-8) at the start of `text`, or 0.
std::size_t leadingSpaceLength(std::string_view text) {
    static constexpr std::string_view unicodeSpaces[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    if (text.empty()) {
        return 0;
    }
    const char first = text.front();
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return 1;
    }
    for (const auto space : unicodeSpaces) {
        if (text.starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

// Tries one to three bytes, the lengths leadingSpaceLength can return. The whole tail must be one
// space: after "7" and the bytes C2 A0, the last byte alone matches nothing, the last two do.
std::size_t trailingSpaceLength(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const auto tail = text.substr(text.size() - length);
        if (leadingSpaceLength(tail) == length) {
            return length;
        }
    }
    return 0;
}

} // namespace

std::optional<int> parseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign by itself is no number.
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (character - '0');
        // Checked after each digit, which keeps the 64-bit sum from overflowing; the extra 1 lets
        // -2147483648 through.
        if (magnitude > std::int64_t(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Stops 2147483648 without a minus sign, which the loop accepts.
    if (value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<pid_t> readHandshakeFile(const std::string &path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // One byte more than allowed, so a file of 65 bytes or more fills the buffer and is told apart
    // from one of exactly 64.
    std::array<char, maximumHandshakeFileSize + 1> buffer{};
    std::size_t size = 0;
    bool failed = false;
    while (size < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + size, buffer.size() - size);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failed = true;
        }
        if (count <= 0) {
            break;
        }
        size += static_cast<std::size_t>(count);
    }
    close(descriptor);
    if (failed || size > maximumHandshakeFileSize) {
        return std::nullopt;
    }
    std::string_view text(buffer.data(), size);
    // Ends once the length is 0. A blank file shrinks to empty text, which parseInt32 refuses.
    while (const auto length = leadingSpaceLength(text)) {
        text.remove_prefix(length);
    }
    while (const auto length = trailingSpaceLength(text)) {
        text.remove_suffix(length);
    }
    return parseInt32(text);
}

} // namespace launcher
