// The one size rule for every image the programs decode.
#include "image_limits.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

TEST(ImageLimits, HoldLargeScreenshotsAndNothingBeyond) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
    bool within;
  };
  for (const Case& c : {
           Case{7680, 4320, true},    // an 8K screenshot
           Case{23040, 4320, true},   // three of them side by side
           Case{10000, 10000, true},  // the pixel limit exactly
           Case{10001, 10000, false},
           Case{65535, 1525, true},
           Case{65536, 1, false},
           Case{1, 65536, false},
           Case{60000, 60000, false},
           Case{4'294'967'295, 4'294'967'295, false},  // no overflow on the way
           Case{0, 10, false},
           Case{10, -1, false},
       }) {
    EXPECT_EQ(within_image_limits(c.width, c.height), c.within) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace teskpick
