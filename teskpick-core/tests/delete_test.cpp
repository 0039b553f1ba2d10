#include <filesystem>

#include "history_store.hpp"
#include "store_fixture.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

class DeleteTest : public StoreTest {
 protected:
  void SetUp() override {
    image_ = write_file("shot.png", "\x89PNG fake");
    std::filesystem::create_directories(temp_ / "a-directory");
    seed(
        "INSERT INTO history VALUES (1, 10, 'text/plain', 'hello', NULL, 'h1');"
        "INSERT INTO history VALUES (2, 20, 'image/png', NULL, '" +
        image_ +
        "', 'h2');"
        "INSERT INTO history VALUES (3, 30, 'image/png', NULL, '" +
        (temp_ / "gone.png") +
        "', 'h3');"
        "INSERT INTO history VALUES (4, 40, 'image/png', NULL, '" +
        (temp_ / "a-directory") +
        "', 'h4');"
        "INSERT INTO history VALUES (5, 50, 'text/plain', 'with a path', '" +
        image_ + "', 'h5');");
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
  EXPECT_TRUE(std::filesystem::exists(image_));
}

TEST_F(DeleteTest, ImageEntryTakesItsFile) {
  ASSERT_TRUE(delete_entry(2).has_value());
  EXPECT_EQ(count("id = 2"), 0);
  EXPECT_FALSE(std::filesystem::exists(image_));
}

// Whatever its type, a row that names a file has it removed.
TEST_F(DeleteTest, AnyRowWithAPathTakesItsFile) {
  ASSERT_TRUE(delete_entry(5).has_value());
  EXPECT_FALSE(std::filesystem::exists(image_));
}

// The shared thumbnail cache keeps no picture of a deleted image.
TEST_F(DeleteTest, ImageEntryTakesItsThumbnails) {
  const std::string other = write_file("other.png", "\x89PNG other");
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), image_);
  const auto others = testing_support::write_thumbnails(cache_home(), other);

  ASSERT_TRUE(delete_entry(2).has_value());
  for (const auto& path : thumbnails) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(other));
  for (const auto& path : others) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(DeleteTest, MissingFileUnknownIdAndDirectoryStillSucceed) {
  EXPECT_TRUE(delete_entry(3).has_value());
  EXPECT_TRUE(delete_entry(4).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "a-directory"));
  EXPECT_TRUE(delete_entry(99).has_value());
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(count("id IN (3, 4)"), 0);
  EXPECT_TRUE(std::filesystem::exists(image_));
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
  EXPECT_TRUE(std::filesystem::exists(image_));
}

}  // namespace
}  // namespace teskpick
