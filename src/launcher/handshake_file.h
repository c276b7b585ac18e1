#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace launcher {

// An optional "+" or "-", then ASCII digits only, within the signed 32-bit range.
std::optional<int> parseInt32(std::string_view text);

// The process id a handshake file announces: at most 64 bytes, white space
// trimmed at both ends, a signed 32-bit decimal. None when the file cannot be
// read or holds anything else.
std::optional<pid_t> readHandshakeFile(const std::string &path);

} // namespace launcher
