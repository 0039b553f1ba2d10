// Pinned entries: what the user keeps whatever the history's limit, age or clearing
// does. Pins live in a table of their own in history.db, keyed by the entry's content
// hash, so the entries' table and everything that reads it stay as they are, and a
// content copied again (the same hash, whatever the recorder does with duplicates)
// stays pinned.
#pragma once

#include <expected>
#include <string>
#include <unordered_set>

#include "sqlite_handles.hpp"
#include "store_error.hpp"

namespace teskpick {

// The pins table, made where it is missing. A write: it runs only on the write paths
// (pinning, deleting, recording), so a history that cannot be written can still be read.
std::expected<void, StoreError> ensure_pins_table(sqlite3* connection);

// The content hashes pinned. No pins table yet means no pins.
std::expected<std::unordered_set<std::string>, StoreError> pinned_hashes(sqlite3* connection);

// The condition, for SQL on the history table, that a row is not pinned.
inline constexpr const char* kUnpinned = "content_hash NOT IN (SELECT content_hash FROM pins)";

}  // namespace teskpick
