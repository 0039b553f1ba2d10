// Removing an image removes what the shared thumbnail cache holds of it, and nothing of
// any other file.
#include "image_removal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

// The four size folders of the shared thumbnail standard, and the one where this program's failed
// attempts are noted. Tests that do not pass this list use the helper's default folders.
const std::vector<std::string> kEveryFolder{"normal", "large", "x-large", "xx-large",
                                            "fail/teskpick"};

class ImageRemovalTest : public testing::Test {
 protected:
  // Points the cache lookup into the temporary directory before any test body runs, so removals
  // never reach the real user's thumbnails.
  ImageRemovalTest() { env_.set("XDG_CACHE_HOME", cache_home()); }

  std::string cache_home() const { return temp_ / "cache"; }
  std::string write_image(const std::string& name) const {
    const std::string path = temp_ / name;
    std::ofstream(path) << "\x89PNG " << name;
    return path;
  }

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

TEST_F(ImageRemovalTest, TheFileGoesWithItsThumbnailsInEveryFolder) {
  // The space is deliberate: the standard names a thumbnail by a hash of the file's URI, where a
  // space becomes %20, so hashing the plain path would miss it.
  const std::string shot = write_image("my shot.png");
  const std::string other = write_image("other.png");
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), shot, kEveryFolder);
  const auto others = testing_support::write_thumbnails(cache_home(), other, kEveryFolder);

  EXPECT_TRUE(remove_image_file(shot).has_value());
  EXPECT_FALSE(fs::exists(shot));
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(other));
  for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(ImageRemovalTest, WhatIsMissingAlreadyCountsAsRemoved) {
  // Never written, so only its thumbnails exist; they must go although there is no image to
  // remove.
  const std::string gone = temp_ / "gone.png";
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), gone);
  EXPECT_TRUE(remove_image_file(gone).has_value());
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;

  // No cache at all, or a file where its folder would be.
  fs::remove_all(cache_home());
  EXPECT_TRUE(remove_image_file(write_image("uncached.png")).has_value());
  EXPECT_FALSE(fs::exists(temp_ / "uncached.png"));
  fs::create_directories(cache_home());
  // Paths below a regular file fail with "not a directory" rather than "no such file", and that
  // must count as nothing to remove too.
  std::ofstream(cache_home() + "/thumbnails") << "not a folder";
  EXPECT_TRUE(remove_image_file(write_image("third.png")).has_value());
  EXPECT_FALSE(fs::exists(temp_ / "third.png"));
}

TEST_F(ImageRemovalTest, WhatCannotBeRemovedIsReportedAfterTryingTheRest) {
  // A folder is never removed, whether it stands where the image or a thumbnail is.
  const std::string folder = temp_ / "a-folder";
  fs::create_directories(folder);
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), folder);
  auto result = remove_image_file(folder);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(folder));
  // The refused image does not end the work: its thumbnails go, and the error is still returned.
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;

  const std::string shot = write_image("shot.png");
  const auto shot_thumbnails = testing_support::write_thumbnails(cache_home(), shot);
  // The file has to make way first, since a directory cannot be created over it. The obstacle sits
  // at the first thumbnail, so the checks on the second and third show that removal carries on
  // past a failure.
  fs::remove(shot_thumbnails[0]);
  fs::create_directories(shot_thumbnails[0]);
  result = remove_image_file(shot);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::is_a_directory);
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(shot_thumbnails[1]));
  EXPECT_FALSE(fs::exists(shot_thumbnails[2]));
}

}  // namespace
}  // namespace teskpick
