// The failure value of every history-store operation. The store composes no message
// text of its own: it carries what SQLite said, or what did not fit.
#pragma once

#include <string>
#include <variant>

#include "private_place.hpp"

namespace teskpick {

struct SqliteFailure {
  int primary_code = 0;   // e.g. SQLITE_BUSY
  int extended_code = 0;  // e.g. SQLITE_BUSY_SNAPSHOT
  std::string message;    // SQLite's own text
};

// A column held a storage class that its field does not accept.
struct MappingFailure {
  int column = 0;
  std::string column_name;
  int storage_class = 0;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
};

// A TEXT column whose bytes are not valid UTF-8.
struct DecodeFailure {
  int column = 0;
  std::string error;
};

// A lookup found no row.
struct NoRow {};

struct StoreError {
  // UnsafePlace: a place of the history refused before anything was read or written
  // (private_place.hpp); refusal_line says which and what to do.
  std::variant<SqliteFailure, MappingFailure, DecodeFailure, NoRow, UnsafePlace> cause;
};

}  // namespace teskpick
