#include "history_listing.hpp"

#include <algorithm>
#include <functional>

#include "history_store.hpp"

namespace teskpick {

History read_history() {
  auto store = HistoryStore::open();
  if (!store) return {};
  auto entries = store->recent(kNewestListed);
  if (!entries) return {};
  History history{std::move(*entries), store->pinned().value_or(PinnedHashes{})};
  if (history.pinned.empty()) return history;
  // A pin keeps its entry in sight however many newer ones came: pinned entries older
  // than the newest join them in their place in time.
  auto pinned = store->pinned_entries();
  if (!pinned) return history;
  std::unordered_set<std::int64_t> listed;
  for (const auto& entry : history.entries) listed.insert(entry.id);
  for (auto& entry : *pinned) {
    if (!listed.contains(entry.id)) history.entries.push_back(std::move(entry));
  }
  std::ranges::stable_sort(history.entries, std::ranges::greater{}, &ClipEntry::timestamp);
  return history;
}

}  // namespace teskpick
