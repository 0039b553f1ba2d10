// `teskpick-record --clear`: the whole history goes, entries and the recorder's files.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "record_failure.hpp"

namespace teskpick {

struct Cleared {
  std::int64_t removed = 0;
  std::int64_t kept = 0;  // pinned entries left in the history
};

// Removes every entry but the pinned ones (all of them `with_pinned`) and, once that has
// committed, the image file of each that is one of the recorder's own
// (remove_unnamed_images), with that file's thumbnails; a file elsewhere stays. A
// failure touches no entry and no file.
std::expected<Cleared, RecordFailure> clear_history(bool with_pinned);

// The line that reports it, for example "teskpick-record: removed 3 entries\n", or
// "teskpick-record: removed 3 entries, kept 2 pinned\n" when pinned entries stayed.
std::string cleared_message(const Cleared& cleared);

}  // namespace teskpick
