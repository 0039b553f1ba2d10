// The store's statement helpers: SQLite's errors as StoreError values, and statements
// prepared, bound and stepped with their failures carried along.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_handles.hpp"
#include "store_error.hpp"

namespace teskpick {

// SQLite's codes and message for a failed call (its generic text without a connection).
StoreError sqlite_error(sqlite3* connection, int code);

// `tail`, when given, receives where the first statement of `sql` ends.
std::expected<Statement, StoreError> prepare(sqlite3* connection, std::string_view sql,
                                             const char** tail = nullptr);

// Steps until SQLite reports done; rows are passed over.
std::expected<void, StoreError> run_to_completion(sqlite3* connection, sqlite3_stmt* statement);

// `sql` prepared with `value` bound to ?1.
std::expected<Statement, StoreError> prepare_with_id(sqlite3* connection, std::string_view sql,
                                                     std::int64_t value);

// Steps a DELETE ... RETURNING image_path to its end: the paths of the deleted rows
// that name a file, as stored (bytes, whatever their encoding).
std::expected<std::vector<std::string>, StoreError> returned_image_paths(sqlite3* connection,
                                                                         sqlite3_stmt* statement);

}  // namespace teskpick
