/*
 * Queues changes to history entries in memory, then makes each on a store connection opened for
 * that call alone. Store errors are reduced to an outcome, which tells a caller whether to keep
 * the change for another try. Image paths left over from a Delete go to settle_images, whose
 * answer can be passed to it again.
 */
#include "history_change.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "history_listing.hpp"
#include "history_store.hpp"
#include "image_folder.hpp"

namespace teskpick {
namespace {

// True of Unpin too: both are made by set_pinned.
bool is_pin(HistoryChange::Kind kind) { return kind != HistoryChange::Kind::Delete; }

ChangeOutcome outcome_of(const StoreError& error) {
  if (history_busy(error)) return ChangeOutcome::Locked;
  if (std::holds_alternative<NoRow>(error.cause)) return ChangeOutcome::Gone;
  return ChangeOutcome::Failed;
}

}  // namespace

void queue_change(std::vector<HistoryChange>& pending, HistoryChange change) {
  // Both must match: the same content under a new id counts as another entry.
  const auto same_entry = [&](const HistoryChange& other) {
    return other.id == change.id && other.content_hash == change.content_hash;
  };
  const auto earlier = std::ranges::find_if(pending, same_entry);
  if (earlier == pending.end()) {
    pending.push_back(std::move(change));
  } else if (earlier->kind == HistoryChange::Kind::Delete) {
    // Its row goes once that is made; nothing else is asked of it.
  } else if (is_pin(change.kind)) {
    // The kinds are not compared: Pin then Unpin, or Pin twice, leaves nothing pending.
    pending.erase(earlier);
  } else {
    *earlier = std::move(change);
  }
}

ChangeResult make_change(const HistoryChange& change) {
  auto store = HistoryStore::open(kShowingBusyTimeout);
  if (!store) return {outcome_of(store.error()), {}};
  if (change.kind == HistoryChange::Kind::Delete) {
    auto unsettled = store->delete_entry_unsettled(change.id);
    if (!unsettled) return {outcome_of(unsettled.error()), {}};
    return {ChangeOutcome::Made, std::move(*unsettled)};
  }
  const auto pinned =
      store->set_pinned(change.content_hash, change.kind == HistoryChange::Kind::Pin);
  if (!pinned) return {outcome_of(pinned.error()), {}};
  return {ChangeOutcome::Made, {}};
}

std::vector<std::string> settle_images(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  auto store = HistoryStore::open(kShowingBusyTimeout);
  // Only a lock hands the paths back; any other failure to open ends the retries.
  if (!store) return history_busy(store.error()) ? paths : std::vector<std::string>{};
  return remove_unnamed_images(*store, paths);
}

}  // namespace teskpick
