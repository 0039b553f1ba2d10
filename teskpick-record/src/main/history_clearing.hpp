// `teskpick-record --clear`: the whole history goes, entries first, then their files.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "record_failure.hpp"

namespace teskpick {

// Removes every entry in one transaction, then the image file of each, with that file's
// thumbnails. Returns how many entries went. On failure no entry and no file is
// touched.
std::expected<std::int64_t, RecordFailure> clear_history();

// The line that reports it, for example "teskpick-record: removed 3 entries\n".
std::string cleared_message(std::int64_t removed);

}  // namespace teskpick
