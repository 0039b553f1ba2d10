// A private data directory for recording into, and a look at what landed there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.hpp"
#include "sqlite_handles.hpp"
#include "temp_dir.hpp"

namespace teskpick::testing_record {

struct StoredRow {
  long long id = 0;
  long long timestamp = 0;
  std::string mime_type;
  std::optional<std::string> content;  // bytes as stored
  std::optional<std::string> image_path;
  std::string content_hash;
};

// The history's write lock, held by a connection of the test's own as another recorder
// holds it while it writes: until release() or the end of the holder.
class HeldHistoryLock {
 public:
  explicit HeldHistoryLock(const std::string& history_db);
  void release() { connection_.reset(); }

 private:
  Connection connection_;
};

class RecorderTest : public testing::Test {
 protected:
  // Dropped and cleared images take their thumbnails along: those of a private cache. A
  // runtime directory of its own holds the test's pause, and no pause of the user's.
  RecorderTest() {
    env_.set("XDG_DATA_HOME", data_home());
    env_.set("XDG_CACHE_HOME", cache_home());
    std::filesystem::create_directory(runtime_dir());
    env_.set("XDG_RUNTIME_DIR", runtime_dir());
  }

  std::string data_home() const { return temp_ / "data"; }
  std::string cache_home() const { return temp_ / "cache"; }
  std::string runtime_dir() const { return temp_ / "runtime"; }
  std::string history_db() const { return data_home() + "/teskpick/history.db"; }
  std::string images() const { return data_home() + "/teskpick/images"; }

  // Every row, newest first (ties: the later id first).
  std::vector<StoredRow> rows() const;
  // Runs SQL on a connection of the test's own; fails the test on error.
  void exec(const std::string& sql) const;
  // The names in the images folder, temporary files included, sorted.
  std::vector<std::string> image_files() const;
  static std::string read_file(const std::string& path);

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

}  // namespace teskpick::testing_record
