#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "history_store.hpp"
#include "store_fixture.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_store::StoreTest;

class DeleteTest : public StoreTest {
 protected:
  void SetUp() override {
    fs::create_directories(images() + "/a-directory");
    image_ = own_file("shot.png");
    seed(
        "INSERT INTO history VALUES (1, 10, 'text/plain', 'hello', NULL, 'h1');"
        "INSERT INTO history VALUES (2, 20, 'image/png', NULL, '" +
        image_ +
        "', 'h2');"
        "INSERT INTO history VALUES (3, 30, 'image/png', NULL, '" +
        images() +
        "/gone.png', 'h3');"
        "INSERT INTO history VALUES (4, 40, 'image/png', NULL, '" +
        images() +
        "/a-directory', 'h4');"
        "INSERT INTO history VALUES (5, 50, 'text/plain', 'with a path', '" +
        own_file("text.png") + "', 'h5');");
  }

  // The recorder's folder, where it keeps the image files that are its own.
  std::string images() const { return directory() + "/images"; }

  std::string own_file(const std::string& name) const {
    const std::string path = images() + "/" + name;
    std::ofstream(path, std::ios::binary) << "\x89PNG fake";
    return path;
  }

  std::expected<void, StoreError> delete_entry(std::int64_t id) {
    auto store = HistoryStore::open();
    if (!store) return std::unexpected(store.error());
    return store->delete_entry(id);
  }

  std::string image_;
};

TEST_F(DeleteTest, TextEntryLeavesFilesAlone) {
  ASSERT_TRUE(delete_entry(1).has_value());
  EXPECT_EQ(count("id = 1"), 0);
  EXPECT_EQ(count(), 4);
  EXPECT_TRUE(fs::exists(image_));
}

// The shared thumbnail cache keeps no picture of a deleted image.
TEST_F(DeleteTest, ImageEntryTakesItsFileAndThumbnails) {
  const std::string other = own_file("other.png");
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), image_);
  const auto others = testing_support::write_thumbnails(cache_home(), other);

  ASSERT_TRUE(delete_entry(2).has_value());
  EXPECT_EQ(count("id = 2"), 0);
  EXPECT_FALSE(fs::exists(image_));
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(other));
  for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
}

// Whatever its type, a row that names one of the recorder's files has it removed.
TEST_F(DeleteTest, AnyRowWithAPathTakesItsFile) {
  ASSERT_TRUE(delete_entry(5).has_value());
  EXPECT_FALSE(fs::exists(images() + "/text.png"));
}

TEST_F(DeleteTest, MissingFileUnknownIdAndDirectoryStillSucceed) {
  EXPECT_TRUE(delete_entry(3).has_value());
  EXPECT_TRUE(delete_entry(4).has_value());
  EXPECT_TRUE(fs::is_directory(images() + "/a-directory"));
  EXPECT_TRUE(delete_entry(99).has_value());
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(count("id IN (3, 4)"), 0);
  EXPECT_TRUE(fs::exists(image_));
}

// When the row cannot be deleted, its image must stay: the entry is listed again at the
// next run and must still be usable.
TEST_F(DeleteTest, FailedDeleteKeepsRowAndFile) {
  exec("CREATE TRIGGER refuse BEFORE DELETE ON history BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto result = delete_entry(2);
  ASSERT_FALSE(result.has_value());
  const auto* failure = std::get_if<SqliteFailure>(&result.error().cause);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->extended_code, SQLITE_CONSTRAINT_TRIGGER);
  EXPECT_EQ(failure->message, "refused");
  EXPECT_EQ(count("id = 2"), 1);
  EXPECT_TRUE(fs::exists(image_));
}

// A caller that waits only briefly on a locked history: the delete fails as busy, row and
// file kept, and made again once the lock is gone it takes both, leaving nothing to
// settle.
TEST_F(DeleteTest, ABriefWaitOnALockedHistoryKeepsRowAndFileUntilItIsFree) {
  auto store = HistoryStore::open(std::chrono::milliseconds(10));
  ASSERT_TRUE(store.has_value());
  auto writer = connect();
  ASSERT_EQ(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto locked = store->delete_entry_unsettled(2);
  ASSERT_FALSE(locked.has_value());
  const auto* failure = std::get_if<SqliteFailure>(&locked.error().cause);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->primary_code, SQLITE_BUSY);
  EXPECT_EQ(count("id = 2"), 1);
  EXPECT_TRUE(fs::exists(image_));

  sqlite3_exec(writer.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  const auto deleted = store->delete_entry_unsettled(2);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE(deleted->empty());
  EXPECT_EQ(count("id = 2"), 0);
  EXPECT_FALSE(fs::exists(image_));
}

// Changes the working directory for one test, as the picker's is wherever it was
// started (the home folder, under systemd).
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const fs::path& to) : from_(fs::current_path()) {
    fs::current_path(to);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory() {
    std::error_code ignored;
    fs::current_path(from_, ignored);
  }

 private:
  fs::path from_;
};

// A row may name any file (another program wrote it, or someone edited the history):
// Delete removes the row, but a file only when it is one of the recorder's own, directly
// in its images folder once the path is resolved. The user's files stay, thumbnails and
// all.
TEST_F(DeleteTest, OnlyTheRecordersOwnFilesGoWithTheRow) {
  const fs::path home = temp_ / "home";
  const fs::path elsewhere = temp_ / "elsewhere";
  fs::create_directories(home);
  fs::create_directories(elsewhere);
  const std::string photo = home / "photo.png";
  const ScopedWorkingDirectory in_home(home);
  struct Case {
    const char* name;
    std::string row_path;
    std::string file;  // what the row leads to
    bool removed;
  };
  const Case cases[] = {
      {"one of the recorder's own", images() + "/own.png", images() + "/own.png", true},
      {"a file in the home folder", photo, photo, false},
      {"an absolute path elsewhere", elsewhere / "shot.png", elsewhere / "shot.png", false},
      {"a relative path, from the working directory", "photo.png", photo, false},
      {"out of the folder by ..", images() + "/../x.png", directory() + "/x.png", false},
  };
  for (const auto& [name, row_path, file, removed] : cases) {
    std::ofstream(file) << "a picture";
    // A relative path has no thumbnails: the cache keys them by absolute URIs.
    const auto thumbnails = row_path.starts_with('/')
                                ? testing_support::write_thumbnails(cache_home(), row_path)
                                : std::vector<std::string>{};
    exec("INSERT INTO history VALUES (9, 90, 'image/png', NULL, '" + row_path + "', 'h9')");

    EXPECT_TRUE(delete_entry(9).has_value()) << name;
    EXPECT_EQ(count("id = 9"), 0) << name << ": the row goes in any case";
    EXPECT_EQ(fs::exists(file), !removed) << name;
    for (const auto& path : thumbnails) EXPECT_EQ(fs::exists(path), !removed) << name;
  }
}

// Two rows may name one file: another program wrote them, or a recorder copied the same
// image again in the moment between a delete's commit and its removal of the file. The
// file stays while a row names it.
TEST_F(DeleteTest, AFileStaysWhileAnotherRowNamesIt) {
  exec("INSERT INTO history VALUES (6, 60, 'image/png', NULL, '" + image_ + "', 'h6')");
  ASSERT_TRUE(delete_entry(2).has_value());
  EXPECT_TRUE(fs::exists(image_)) << "row 6 still names it";
  ASSERT_TRUE(delete_entry(6).has_value());
  EXPECT_FALSE(fs::exists(image_));
}

}  // namespace
}  // namespace teskpick
