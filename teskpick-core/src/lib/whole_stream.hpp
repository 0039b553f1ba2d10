// Reading a descriptor to its end and writing all of a buffer to one: through pipes,
// sockets and files of any size, retrying where a signal interrupts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace teskpick {

// Everything left to read from `fd`, or the errno value of the read that failed.
std::expected<std::string, int> read_to_end(int fd);

// All of `bytes` written to `fd`, or the errno value of the write that failed.
std::expected<void, int> write_all(int fd, std::string_view bytes);

}  // namespace teskpick
