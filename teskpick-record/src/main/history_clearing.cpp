#include "history_clearing.hpp"

#include <unistd.h>

#include <variant>

#include "history_store.hpp"

namespace teskpick {
namespace {

RecordFailure clear_failure(const StoreError& error) {
  const auto* sqlite = std::get_if<SqliteFailure>(&error.cause);
  return RecordFailure{"cannot clear the history in " + history_dir() + "/history.db: " +
                       (sqlite ? sqlite->message : std::string("unexpected data in the history"))};
}

// The one place where a cleared entry's image leaves the disk. A file that is already
// gone, or cannot be removed, does not bring the entry back: nothing names it now.
void remove_cleared_image(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

std::expected<std::int64_t, RecordFailure> clear_history() {
  auto store = HistoryStore::open();
  if (!store) return std::unexpected(clear_failure(store.error()));
  auto cleared = store->clear();
  if (!cleared) return std::unexpected(clear_failure(cleared.error()));
  for (const auto& path : cleared->image_paths) remove_cleared_image(path);
  return cleared->removed;
}

std::string cleared_message(std::int64_t removed) {
  return "teskpick-record: removed " + std::to_string(removed) +
         (removed == 1 ? " entry\n" : " entries\n");
}

}  // namespace teskpick
