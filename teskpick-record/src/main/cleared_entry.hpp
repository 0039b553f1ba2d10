// --forget-cleared: when a password manager clears the clipboard after its time-out, the
// entry it had put there leaves the history too. Only the recorder knows which entry the
// clipboard held: each run notes the content hash it recorded, or that it recorded
// nothing (a sensitive copy, a skipped one, a pause), in the runtime directory.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "record_failure.hpp"

namespace teskpick {

// How long after its recording a cleared entry is still forgotten: a manager clears after
// its time-out, and an entry older than that was not the manager's.
inline constexpr std::int64_t kDefaultForgetWithin = 2 * 60;

// <runtime dir>/teskpick-record.last; none without a usable XDG_RUNTIME_DIR, and then
// nothing is forgotten.
std::optional<std::string> last_recorded_path(const char* xdg_runtime_dir);

// Notes what this run left on top of the history for the clipboard's content: its hash,
// or none. The error is the line to show.
std::expected<void, std::string> note_last_recorded(const std::string& path,
                                                    const std::optional<std::string>& hash);

// The clipboard was cleared: the noted entry goes when it is still the newest one,
// recorded after `now - within` and not pinned. The note goes either way. Whether the
// entry went.
std::expected<bool, RecordFailure> forget_cleared_entry(const std::string& path, std::int64_t now,
                                                        std::int64_t within);

}  // namespace teskpick
