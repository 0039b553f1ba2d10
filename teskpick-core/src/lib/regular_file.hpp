// Opening a file whose path comes from the history or the shared thumbnail cache, where
// anything may lie in its place: a FIFO there would block a plain open until a writer
// comes, maybe never, and a device or a folder is no file to read either. Only a regular
// file is opened; whatever else is found is treated like a missing file.
#pragma once

#include <expected>
#include <string>

#include "unique_fd.hpp"

namespace teskpick {

// The regular file at `path`, open for reading with close-on-exec and ordinary blocking
// reads, or an errno value: EINVAL when the path holds a NUL (it would name some other
// file) or names anything but a regular file, which is then never opened, or opened
// without blocking only when it takes the place of a regular file in between.
std::expected<UniqueFd, int> open_regular_file(const std::string& path);

}  // namespace teskpick
