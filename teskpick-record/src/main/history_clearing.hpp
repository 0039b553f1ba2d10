// `teskpick-record --clear`: the whole history goes, entries and the recorder's files.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "record_failure.hpp"

namespace teskpick {

// Removes every entry and, in the same transaction, the image file of each that is one
// of the recorder's own (remove_unnamed_images), with that file's thumbnails; a file
// elsewhere stays. Returns how many entries went. A failure before the commit touches
// no entry and no file.
std::expected<std::int64_t, RecordFailure> clear_history();

// The line that reports it, for example "teskpick-record: removed 3 entries\n".
std::string cleared_message(std::int64_t removed);

}  // namespace teskpick
