// Desktop entries read with bounds. An entry is a few KiB, but the folders they lie in
// hold whatever was put there: a file of a gigabyte would hold up the paste while it is
// read, and a FIFO named like an entry would hold it for good.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

// Far more than any entry needs, translations and all.
inline constexpr std::size_t kMaxDesktopEntryBytes = 64 * 1024;

// The text of the regular file at `path` (links followed), when it holds at most
// `max_bytes`; none for anything else. A larger file is not read at all, and a FIFO or a
// device neither opened for reading nor waited on.
std::optional<std::string> read_desktop_entry(const std::filesystem::path& path,
                                              std::size_t max_bytes = kMaxDesktopEntryBytes);

// The same, read only up to the end of its [Desktop Entry] group, where the next group's
// header begins: all that a key of that group needs, when many entries are looked at for
// one. Whatever comes before the group (comments) is part of it.
std::optional<std::string> read_desktop_entry_group(const std::filesystem::path& path,
                                                    std::size_t max_bytes = kMaxDesktopEntryBytes);

// Where the [Desktop Entry] group of `text` ends: the offset of the line of the group
// header that follows it, the first line after it whose first character other than
// blanks is "[", as the key-file parser reads it. None while `text` holds no such line.
std::optional<std::size_t> desktop_entry_group_end(std::string_view text);

}  // namespace teskpick
