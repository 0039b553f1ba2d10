// What the picker lists of the history: the newest entries, and the pinned ones however
// old, each in its place in time.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "clip_entry.hpp"

namespace teskpick {

// The content hashes of the pinned entries.
using PinnedHashes = std::unordered_set<std::string>;

struct History {
  std::vector<ClipEntry> entries;  // newest first; empty when the store failed
  PinnedHashes pinned;
};

inline constexpr std::int64_t kNewestListed = 200;

// The newest 200 entries of the history and every pinned entry besides, newest first.
// Any store failure gives none, silently; a failure to read the pins only loses them.
History read_history();

}  // namespace teskpick
