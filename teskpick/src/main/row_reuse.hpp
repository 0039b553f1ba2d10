// Which rows a resident picker can show again. Building a row costs its labels and,
// for an image, decoding its thumbnail once more; reading its entry again costs the
// whole text, up to megabytes of it. Most rows of one showing are those of the last.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "clip_entry.hpp"
#include "entry_summary.hpp"

namespace teskpick {

// For each of `listed` (what the history lists now, contents unread), the index of the
// held entry (one that a row shows) that may be the same: the same id and MIME type. Its
// timestamp may differ, as for an entry copied again, which moves it to the top. Whether
// it still is the same, its content hash still naming that id, is for the history to
// say. None where there is no such entry. A held entry serves one listed entry at most;
// null held entries serve none.
std::vector<std::optional<std::size_t>> reuse_candidates(const std::vector<const ClipEntry*>& held,
                                                         const std::vector<EntrySummary>& listed);

}  // namespace teskpick
