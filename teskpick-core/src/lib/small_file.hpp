// The recorder's few words to itself in the runtime directory (its pause, the entry it
// recorded last): small files of the user's own, written whole and read only when they
// are what was written.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

// The content of the regular file at `path`, when it is the user's own and holds at most
// `max_bytes`; none for anything else (no file, a link, a FIFO, a folder, another owner's
// file, a longer one), without ever blocking.
std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes);

// `content` in place of what `path` held, mode 0600: written beside it and renamed over
// it, so a reader sees the old content or the new one, never half of one. The error is the
// line to show.
std::expected<void, std::string> replace_small_file(const std::string& path,
                                                    std::string_view content);

// No file at `path` any more; none there is no error.
std::expected<void, std::string> remove_small_file(const std::string& path);

// <runtime dir>/NAME, for an absolute XDG_RUNTIME_DIR; none otherwise.
std::optional<std::string> runtime_file_path(const char* xdg_runtime_dir, std::string_view name);

// Whether a word named `name` is yet to be said this session: true the first time, by
// leaving an empty file of that name in the runtime directory, and always without a usable
// XDG_RUNTIME_DIR.
bool say_once_per_session(std::string_view name);

}  // namespace teskpick
