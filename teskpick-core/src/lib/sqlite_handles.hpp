// Owners of SQLite's C resources: a connection is closed and a statement finalized on
// every path, early returns included.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace teskpick {

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace teskpick
