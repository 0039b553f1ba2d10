// The store's writes run in one transaction each, so that a failure leaves the history
// as it was.
#pragma once

#include <expected>
#include <memory>

#include "sqlite_handles.hpp"
#include "store_error.hpp"

namespace teskpick {

// An open write transaction, rolled back unless it was committed.
struct Rollback {
  void operator()(sqlite3* connection) const {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};
using WriteTransaction = std::unique_ptr<sqlite3, Rollback>;

// BEGIN IMMEDIATE takes the write lock at once (waiting out the busy timeout), so the
// reads inside the transaction see exactly the rows its writes act on.
std::expected<WriteTransaction, StoreError> begin_write(sqlite3* connection);

std::expected<void, StoreError> commit(WriteTransaction& transaction);

}  // namespace teskpick
