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
// held entry (one that a row shows) that it is: the row that the held entry's content hash
// names now (`named_ids`, one for each held entry: none where no row has that hash any
// more) is the listed one, and its MIME type is the same. The listed id and timestamp may
// differ from the held entry's, as for a content copied again, which comes back on top
// under a new id. None where no held entry is it. A held entry serves one listed entry at
// most; null held entries serve none.
std::vector<std::optional<std::size_t>> reuse_candidates(
    const std::vector<const ClipEntry*>& held,
    const std::vector<std::optional<std::int64_t>>& named_ids,
    const std::vector<EntrySummary>& listed);

}  // namespace teskpick
