// What the picker lists of the history: the newest entries, and the pinned ones however
// old, each in its place in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "clip_entry.hpp"
#include "history_store.hpp"

namespace teskpick {

// The content hashes of the pinned entries.
using PinnedHashes = std::unordered_set<std::string>;

struct History {
  std::vector<ClipEntry> entries;  // newest first; empty when the store failed
  PinnedHashes pinned;
};

inline constexpr std::int64_t kNewestListed = 200;

// The newest 200 entries of the history and every pinned entry besides, newest first.
// Any store failure gives none, silently but for a refused place (say_refusal); a
// failure to read the pins only loses them.
History read_history();

// Says on standard error why the history is not read when a place of it was refused as
// not private (private_place.hpp), the one failure that only the user can put right;
// whether it did.
bool say_refusal(const StoreError& error);

// One entry of a listing read again by a program that holds entries already.
struct ListedEntry {
  // The entry as it is now. Where `held` names the held entry that it is, its content is
  // left out (not read): the held entry has it.
  ClipEntry entry;
  std::optional<std::size_t> held;
};

struct Listing {
  std::vector<ListedEntry> entries;  // newest first
  PinnedHashes pinned;
};

// What read_history() lists, read again by a program that holds `held` (the entries its
// rows show; null for a row without one): an entry held already, one whose content hash
// names the listed row (under its old id, or a new one for a content copied again) with
// the same MIME type, is known by its summary and keeps its content; only the others are
// read whole. In one read transaction, so that the
// summaries and the entries read agree. Of entries of the same second, the later
// recorded comes first. A failure to read the pins only loses them; any other failure
// is returned, and nothing of the listing with it.
std::expected<Listing, StoreError> read_listing(HistoryStore& store,
                                                const std::vector<const ClipEntry*>& held);

// How long a showing waits for a history that another program holds locked: less than
// a frame. The recorder's commits mostly take less; a backup or a database browser
// holds it for longer, and the panel shows what it has meanwhile.
inline constexpr std::chrono::milliseconds kShowingBusyTimeout{10};

// read_listing on a connection of its own, which waits kShowingBusyTimeout at most.
std::expected<Listing, StoreError> read_listing_at_once(const std::vector<const ClipEntry*>& held);

// Whether the history was locked by another connection (for longer than the store
// waits), so that reading it again later may succeed.
bool history_busy(const StoreError& error);

}  // namespace teskpick
