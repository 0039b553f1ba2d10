#include "store_failure.hpp"

#include <sqlite3.h>

#include <string>
#include <variant>

#include "history_store.hpp"

namespace teskpick {

RecordFailure store_failure(std::string_view doing, const StoreError& error) {
  // Nothing was tried: the line says what is wrong and how to put it right.
  if (const auto* refused = std::get_if<UnsafePlace>(&error.cause)) {
    return RecordFailure{refusal_line(*refused)};
  }
  const auto* sqlite = std::get_if<SqliteFailure>(&error.cause);
  return RecordFailure{
      "cannot " + std::string(doing) + " in " + history_dir() + "/history.db: " +
          (sqlite ? sqlite->message : std::string("unexpected data in the history")),
      sqlite != nullptr && sqlite->primary_code == SQLITE_BUSY};
}

}  // namespace teskpick
