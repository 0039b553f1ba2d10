#include "history_clearing.hpp"

#include "history_store.hpp"
#include "image_removal.hpp"
#include "store_failure.hpp"

namespace teskpick {

std::expected<std::int64_t, RecordFailure> clear_history() {
  auto store = HistoryStore::open();
  if (!store) return std::unexpected(store_failure("clear the history", store.error()));
  auto cleared = store->clear();
  if (!cleared) return std::unexpected(store_failure("clear the history", cleared.error()));
  // A file that is already gone, or cannot be removed, does not bring its entry back:
  // nothing names it now.
  for (const auto& path : cleared->image_paths) (void)remove_image_file(path);
  return cleared->removed;
}

std::string cleared_message(std::int64_t removed) {
  return "teskpick-record: removed " + std::to_string(removed) +
         (removed == 1 ? " entry\n" : " entries\n");
}

}  // namespace teskpick
