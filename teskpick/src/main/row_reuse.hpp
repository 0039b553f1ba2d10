// Which rows a resident picker can show again. Building a row costs its labels and,
// for an image, decoding its thumbnail once more; most rows of one showing are those of
// the last.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "clip_entry.hpp"

namespace teskpick {

// For each of `fresh` (the entries to show), the index of the shown entry whose row can
// show it: the same content (content hash, MIME type, text and image path). Its id and
// timestamp may differ, as for an entry copied again, which comes back as a new row on
// top; what the row says of it is renewed, nothing of it is rebuilt. None where a row
// must be built. A shown entry serves one fresh entry at most; null shown entries serve
// none.
std::vector<std::optional<std::size_t>> reusable_rows(const std::vector<const ClipEntry*>& shown,
                                                      const std::vector<ClipEntry>& fresh);

}  // namespace teskpick
