// Which files the recorder counts as its own, and so may be removed: those directly in
// its images folder, however a row spells the path; and when they are removed.
#include "image_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "temp_dir.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(IsOwnImage, OnlyWhatLiesDirectlyInTheFolderOnceResolved) {
  testing_support::TempDir temp;
  const fs::path images = temp.path() / "data/images";
  const fs::path elsewhere = temp.path() / "elsewhere";
  fs::create_directories(images / "sub");
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, images / "link");
  fs::create_directory_symlink(images, temp.path() / "images-link");
  std::ofstream(images / "own.png") << "png";
  std::ofstream(elsewhere / "other.png") << "png";

  const std::pair<std::string, bool> cases[] = {
      {images / "own.png", true},
      {images / "not-written-yet.png", true},
      {temp.path() / "images-link/own.png", true},  // the folder reached through a link
      {images / "./own.png", true},
      {images / "../images/own.png", true},
      {elsewhere / "other.png", false},
      {images / "../other.png", false},
      {images / "link/other.png", false},  // a linked folder leads elsewhere
      {images / "sub/own.png", false},
      {images / "sub/..", false},
      {images.string() + "/", false},
      {"own.png", false},  // relative: never the recorder's, wherever it runs
      {"data/images/own.png", false},
      {images.string() + "/own.png\0/../../elsewhere/other.png"s, false},
      {"", false},
  };
  for (const auto& [path, own] : cases) {
    EXPECT_EQ(is_own_image(path, images), own) << path;
  }
  EXPECT_FALSE(is_own_image(images / "own.png", temp.path() / "missing"))
      << "no folder, nothing of it";
}

class RemoveUnnamedImagesTest : public testing_store::StoreTest {
 protected:
  void SetUp() override {
    fs::create_directories(images_dir());
    for (const auto& path : {again_, gone_, elsewhere_}) std::ofstream(path) << "png";
    seed("INSERT INTO history VALUES (1, 10, 'image/png', NULL, '" + again_ +
         "', 'h1');"
         "INSERT INTO history VALUES (2, 20, 'image/png', NULL, '" +
         gone_ +
         "', 'h2');"
         "INSERT INTO history VALUES (3, 30, 'image/png', NULL, '" +
         elsewhere_ + "', 'h3');");
  }

  const std::string again_ = images_dir() + "/again.png";
  const std::string gone_ = images_dir() + "/gone.png";
  const std::string elsewhere_ = temp_ / "elsewhere.png";
};

// Between a clear's commit and the removal of its files, a recorder copies one of the
// images again: its new row names the file. That file stays; the recorder's other file
// goes with its thumbnails, and a file elsewhere stays with its own.
TEST_F(RemoveUnnamedImagesTest, TakesTheOwnFilesThatNoRowNamesAnyMore) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto cleared = testing_store::clear_and_commit(*store);
  ASSERT_TRUE(cleared.has_value());
  exec("INSERT INTO history VALUES (4, 40, 'image/png', NULL, '" + again_ + "', 'h4')");
  const auto gone_thumbnails = testing_support::write_thumbnails(cache_home(), gone_);
  const auto kept_thumbnails = testing_support::write_thumbnails(cache_home(), elsewhere_);

  remove_unnamed_images(*store, cleared->image_paths);
  EXPECT_TRUE(fs::exists(again_)) << "a row names it again";
  EXPECT_FALSE(fs::exists(gone_));
  for (const auto& path : gone_thumbnails) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(elsewhere_));
  for (const auto& path : kept_thumbnails) EXPECT_TRUE(fs::exists(path)) << path;
}

// While another writer holds the lock past the busy time-out, whether a recorder is
// about to name a file again cannot be told: every file stays, named by no row.
TEST_F(RemoveUnnamedImagesTest, WithoutTheWriteLockNoFileGoes) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto cleared = testing_store::clear_and_commit(*store);
  ASSERT_TRUE(cleared.has_value());
  auto writer = connect();
  ASSERT_EQ(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  remove_unnamed_images(*store, cleared->image_paths);
  sqlite3_exec(writer.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_TRUE(fs::exists(again_));
  EXPECT_TRUE(fs::exists(gone_));
}

// A store that waits only briefly: the recorder's own files that the lock kept from
// being settled are handed back, and settled once the lock is gone.
TEST_F(RemoveUnnamedImagesTest, WhatALockKeptIsHandedBackForLater) {
  auto store = HistoryStore::open(std::chrono::milliseconds(10));
  ASSERT_TRUE(store.has_value());
  auto cleared = testing_store::clear_and_commit(*store);
  ASSERT_TRUE(cleared.has_value());
  auto writer = connect();
  ASSERT_EQ(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto unsettled = remove_unnamed_images(*store, cleared->image_paths);
  std::ranges::sort(unsettled);
  EXPECT_EQ(unsettled, (std::vector<std::string>{again_, gone_})) << "not the file elsewhere";
  EXPECT_TRUE(fs::exists(again_));
  EXPECT_TRUE(fs::exists(gone_));

  sqlite3_exec(writer.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_TRUE(remove_unnamed_images(*store, unsettled).empty());
  EXPECT_FALSE(fs::exists(again_));
  EXPECT_FALSE(fs::exists(gone_));
  EXPECT_TRUE(fs::exists(elsewhere_));
}

}  // namespace
}  // namespace teskpick
