// The names the shared thumbnail cache gives a file's entries.
#include "thumbnail_paths.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

TEST(ThumbnailPath, IsTheMd5OfTheUriInItsFolder) {
  // The example of the freedesktop thumbnail specification.
  const std::string uri = "file:///home/jens/photos/me.png";
  EXPECT_EQ(thumbnail_path("/home/jens/.cache", kNormalThumbnails, uri),
            "/home/jens/.cache/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(thumbnail_path("/home/jens/.cache", kFailedThumbnails, uri),
            "/home/jens/.cache/thumbnails/fail/teskpick/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST(FileUri, EscapesAbsolutePathsOnly) {
  EXPECT_EQ(file_uri("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
  EXPECT_EQ(file_uri("/tmp/my shot #1.png"), "file:///tmp/my%20shot%20%231.png");
  EXPECT_EQ(file_uri("/tmp/caf\xc3\xa9.png"), "file:///tmp/caf%C3%A9.png");
  EXPECT_EQ(file_uri("photos/me.png"), std::nullopt);
  EXPECT_EQ(file_uri(""), std::nullopt);
}

}  // namespace
}  // namespace teskpick
