#include "sqlite_statements.hpp"

namespace teskpick {

StoreError sqlite_error(sqlite3* connection, int code) {
  const char* message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
  return StoreError{SqliteFailure{code & 0xff, code, message ? message : ""}};
}

std::expected<Statement, StoreError> prepare(sqlite3* connection, std::string_view sql,
                                             const char** tail) {
  sqlite3_stmt* raw = nullptr;
  const int rc =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return statement;
}

std::expected<void, StoreError> run_to_completion(sqlite3* connection, sqlite3_stmt* statement) {
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  }
}

std::expected<Statement, StoreError> prepare_with_id(sqlite3* connection, std::string_view sql,
                                                     std::int64_t value) {
  auto statement = prepare(connection, sql);
  if (!statement) return statement;
  const int rc = sqlite3_bind_int64(statement->get(), 1, value);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return statement;
}

std::expected<std::vector<std::string>, StoreError> returned_image_paths(sqlite3* connection,
                                                                         sqlite3_stmt* statement) {
  std::vector<std::string> image_paths;
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return image_paths;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL) continue;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    const int size = sqlite3_column_bytes(statement, 0);
    if (size > 0) image_paths.emplace_back(bytes, static_cast<std::size_t>(size));
  }
}

}  // namespace teskpick
