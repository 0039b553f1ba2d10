// Which files the recorder counts as its own, and so may remove: those directly in its
// images folder, however a row spells the path.
#include "image_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"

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

}  // namespace
}  // namespace teskpick
