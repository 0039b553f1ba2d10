#include "history_listing.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <variant>

#include "row_reuse.hpp"

namespace teskpick {
namespace {

// The newest first, and of the same second the later recorded first.
bool newer(const EntrySummary& a, const EntrySummary& b) {
  return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id > b.id;
}

// Pinned entries older than the newest join them in their place in time, once each.
// Pins that cannot be read are left out, as in read_history().
void add_pinned(HistoryStore& store, std::vector<EntrySummary>& listed) {
  auto pinned = store.pinned_summaries();
  if (!pinned) return;
  std::unordered_set<std::int64_t> ids;
  for (const auto& summary : listed) ids.insert(summary.id);
  for (auto& summary : *pinned) {
    if (ids.insert(summary.id).second) listed.push_back(std::move(summary));
  }
  std::ranges::sort(listed, newer);
}

// The row that each held entry's content hash names now, if any: a lookup in the hashes'
// own index each, which reads nothing of the row.
std::expected<std::vector<std::optional<std::int64_t>>, StoreError> named_ids(
    HistoryStore& store, const std::vector<const ClipEntry*>& held) {
  std::vector<std::string> hashes;
  for (const ClipEntry* entry : held) {
    if (entry != nullptr) hashes.push_back(entry->content_hash);
  }
  auto ids = store.ids_with_hashes(hashes);
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::optional<std::int64_t>> named(held.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i] != nullptr) named[i] = (*ids)[next++];
  }
  return named;
}

}  // namespace

bool say_refusal(const StoreError& error) {
  const auto* refused = std::get_if<UnsafePlace>(&error.cause);
  if (refused == nullptr) return false;
  std::fprintf(stderr, "teskpick: %s\n", refusal_line(*refused).c_str());
  return true;
}

History read_history() {
  auto store = HistoryStore::open();
  if (!store) {
    say_refusal(store.error());
    return {};
  }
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
  // Of the same second, the later recorded first, as the history lists them.
  std::ranges::sort(history.entries, [](const ClipEntry& a, const ClipEntry& b) {
    return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id > b.id;
  });
  return history;
}

std::expected<Listing, StoreError> read_listing(HistoryStore& store,
                                                const std::vector<const ClipEntry*>& held) {
  auto reading = store.begin_read();
  if (!reading) return std::unexpected(reading.error());
  // The first read inside it takes the read lock, and fails on a locked history.
  auto listed = store.recent_summaries(kNewestListed);
  if (!listed) return std::unexpected(listed.error());
  Listing listing;
  listing.pinned = store.pinned().value_or(PinnedHashes{});
  if (!listing.pinned.empty()) add_pinned(store, *listed);

  auto named = named_ids(store, held);
  if (!named) return std::unexpected(named.error());
  const auto kept = reuse_candidates(held, *named, *listed);
  std::vector<std::int64_t> unread;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    if (!kept[i]) unread.push_back((*listed)[i].id);
  }
  auto read = store.entries_with_ids(unread);
  if (!read) return std::unexpected(read.error());
  std::unordered_map<std::int64_t, ClipEntry*> read_by_id;
  for (ClipEntry& entry : *read) read_by_id.emplace(entry.id, &entry);

  for (std::size_t i = 0; i < listed->size(); ++i) {
    EntrySummary& summary = (*listed)[i];
    if (const auto index = kept[i]) {
      const ClipEntry& known = *held[*index];
      listing.entries.push_back(
          {ClipEntry{summary.id, summary.timestamp, std::move(summary.mime_type), std::nullopt,
                     known.image_path, known.content_hash},
           index});
    } else if (const auto found = read_by_id.find(summary.id); found != read_by_id.end()) {
      // Left out when it did not fit an entry, as in a listing of whole entries.
      listing.entries.push_back({std::move(*found->second), std::nullopt});
    }
  }
  return listing;
}

std::expected<Listing, StoreError> read_listing_at_once(const std::vector<const ClipEntry*>& held) {
  auto store = HistoryStore::open(kShowingBusyTimeout);
  if (!store) return std::unexpected(store.error());
  return read_listing(*store, held);
}

bool history_busy(const StoreError& error) {
  const auto* failure = std::get_if<SqliteFailure>(&error.cause);
  return failure != nullptr && failure->primary_code == SQLITE_BUSY;
}

}  // namespace teskpick
