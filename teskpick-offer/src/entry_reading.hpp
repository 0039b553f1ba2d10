// The entry to offer, read whole from the default history: its row, its formats, and its
// image file's bytes where they are offered. All of it is read before the clipboard is
// taken, so that what is served later can no longer fail or change.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "offered_formats.hpp"

namespace teskpick {

// The entry `id`, or what went wrong in a line of its own (without the program's name),
// such as "the entry is no longer in the history".
std::expected<EntryContent, std::string> read_entry(std::int64_t id);

}  // namespace teskpick
