// A read transaction: every read inside it sees the history in one state, however the
// other program writes meanwhile.
#pragma once

#include <expected>
#include <memory>

#include "sqlite_handles.hpp"
#include "store_error.hpp"

namespace teskpick {

// Nothing was written, so ending it by a rollback loses nothing; it also ends a
// transaction that a failed read left open.
struct EndRead {
  void operator()(sqlite3* connection) const {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};
using ReadTransaction = std::unique_ptr<sqlite3, EndRead>;

// BEGIN (deferred): the history is read-locked by the first read inside it, not before,
// and stays so until the transaction ends.
std::expected<ReadTransaction, StoreError> begin_read(sqlite3* connection);

}  // namespace teskpick
