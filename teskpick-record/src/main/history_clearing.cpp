#include "history_clearing.hpp"

#include "history_store.hpp"
#include "image_folder.hpp"
#include "store_failure.hpp"

namespace teskpick {

std::expected<Cleared, RecordFailure> clear_history(bool with_pinned) {
  auto store = HistoryStore::open();
  if (!store) return std::unexpected(store_failure("clear the history", store.error()));
  auto transaction = store->begin_write();
  if (!transaction) {
    return std::unexpected(store_failure("clear the history", transaction.error()));
  }
  auto cleared = store->clear(*transaction, with_pinned);
  if (!cleared) return std::unexpected(store_failure("clear the history", cleared.error()));
  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(store_failure("clear the history", committed.error()));
  }
  // Not before the commit: a failed one (a reader holding the history past the busy
  // time-out) brings every row back, and each needs its file.
  remove_unnamed_images(*store, cleared->image_paths);
  return Cleared{cleared->removed, cleared->kept};
}

std::string cleared_message(const Cleared& cleared) {
  std::string message = "teskpick-record: removed " + std::to_string(cleared.removed) +
                        (cleared.removed == 1 ? " entry" : " entries");
  if (cleared.kept > 0) message += ", kept " + std::to_string(cleared.kept) + " pinned";
  return message + "\n";
}

}  // namespace teskpick
