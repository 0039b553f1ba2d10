#include "history_clearing.hpp"

#include "history_store.hpp"
#include "image_folder.hpp"
#include "store_failure.hpp"

namespace teskpick {

std::expected<std::int64_t, RecordFailure> clear_history() {
  auto store = HistoryStore::open();
  if (!store) return std::unexpected(store_failure("clear the history", store.error()));
  auto transaction = store->begin_write();
  if (!transaction) {
    return std::unexpected(store_failure("clear the history", transaction.error()));
  }
  auto cleared = store->clear(*transaction);
  if (!cleared) return std::unexpected(store_failure("clear the history", cleared.error()));
  // Under the write lock still, so no recorder writes one of these files again, with its
  // row, between the rows going and the files.
  remove_unnamed_images(*store, *transaction, cleared->image_paths);
  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(store_failure("clear the history", committed.error()));
  }
  return cleared->removed;
}

std::string cleared_message(std::int64_t removed) {
  return "teskpick-record: removed " + std::to_string(removed) +
         (removed == 1 ? " entry\n" : " entries\n");
}

}  // namespace teskpick
