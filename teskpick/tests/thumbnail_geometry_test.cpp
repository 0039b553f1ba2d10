// Thumbnail sizes: fitting the cache's boxes, the row's picture at any output scale, and
// which cache size has the pixels for it.
#include "thumbnail_geometry.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace teskpick {

void PrintTo(const PixelSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

namespace {

TEST(FitInBox, KeepsTheAspectAndNeverEnlarges) {
  struct Case {
    PixelSize image;
    int box;
    PixelSize fitted;
  };
  for (const Case& c : {Case{{1920, 1080}, 128, {128, 72}}, Case{{1920, 1080}, 256, {256, 144}},
                        Case{{300, 600}, 128, {64, 128}}, Case{{128, 128}, 128, {128, 128}},
                        Case{{40, 30}, 128, {40, 30}}, Case{{500, 20}, 128, {128, 5}},
                        Case{{10000, 3}, 128, {128, 1}}, Case{{3, 10000}, 512, {1, 512}},
                        Case{{200, 100}, 256, {200, 100}}}) {
    EXPECT_EQ(fit_in_box(c.image, c.box), c.fitted) << c.image.width << "x" << c.image.height;
  }
}

struct ShownCase {
  PixelSize thumbnail;
  double scale;
  PixelSize logical;
  PixelSize device;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
  *out << c.thumbnail.width << "x" << c.thumbnail.height << " at " << c.scale;
}

class ShownSizeTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownSizeTest, LayoutOfTheNormalThumbnailWithTheDevicePixelsOfTheScale) {
  const ShownSize shown = shown_size(GetParam().thumbnail, GetParam().scale);
  EXPECT_EQ(shown.logical, GetParam().logical);
  EXPECT_EQ(shown.device, GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShownSizeTest,
    testing::Values(
        // At scale 1, as the rows have always been drawn.
        ShownCase{{128, 72}, 1, {85, 48}, {85, 48}}, ShownCase{{72, 128}, 1, {27, 48}, {27, 48}},
        ShownCase{{128, 128}, 1, {48, 48}, {48, 48}}, ShownCase{{128, 48}, 1, {128, 48}, {128, 48}},
        ShownCase{{40, 30}, 1, {40, 30}, {40, 30}}, ShownCase{{1, 128}, 1, {1, 48}, {1, 48}},
        // The same layout from a larger thumbnail, with the pixels the scale covers.
        ShownCase{{256, 144}, 2, {85, 48}, {170, 96}}, ShownCase{{128, 128}, 2, {48, 48}, {96, 96}},
        ShownCase{{256, 256}, 1.5, {48, 48}, {72, 72}},
        ShownCase{{128, 72}, 1.5, {85, 48}, {128, 72}},
        ShownCase{{512, 288}, 3, {85, 48}, {255, 144}},
        ShownCase{{256, 10}, 2, {128, 5}, {256, 10}},
        // Fewer pixels than the scale covers: all there are, drawn at the same size.
        ShownCase{{128, 72}, 2, {85, 48}, {128, 72}}, ShownCase{{40, 30}, 2, {40, 30}, {40, 30}}));

TEST(BoxForScale, NormalWhileItHasThePixelsElseLargerBoxes) {
  struct Case {
    PixelSize normal;
    double scale;
    int box;
  };
  for (const Case& c : {
           Case{{128, 72}, 1, kNormalBox},    // a screenshot
           Case{{128, 72}, 1.5, kNormalBox},  // 72 rows shown, 72 held
           Case{{128, 72}, 1.75, kLargeBox},  // 84 rows shown
           Case{{128, 72}, 2, kLargeBox},     // 96
           Case{{128, 72}, 3, kLargeBox},     // 144 of the 144 that "large" holds
           Case{{128, 72}, 4, kXLargeBox},    // 192
           Case{{128, 128}, 2, kNormalBox},   // 96 of 128
           Case{{128, 128}, 3, kLargeBox},    // 144
           Case{{128, 5}, 2, kLargeBox},      // a wide strip: 10 rows shown
           Case{{128, 5}, 2.5, kXLargeBox},   // 13
           Case{{40, 30}, 4, kNormalBox},     // the whole image: no more pixels anywhere
           Case{{128, 72}, 8, kXLargeBox},    // the largest the picker uses
       }) {
    EXPECT_EQ(box_for_scale(c.normal, c.scale), c.box)
        << c.normal.width << "x" << c.normal.height << " at " << c.scale;
    EXPECT_LE(box_for_scale(c.normal, c.scale), largest_box_for_scale(c.scale))
        << "decoded once at the largest box, every shape gets the box it needs";
  }
}

TEST(LargestBoxForScale, HoldsTheWidestImageAtTheScale) {
  struct Case {
    double scale;
    int box;
  };
  for (const Case& c : {Case{1, kNormalBox}, Case{1.25, kLargeBox}, Case{2, kLargeBox},
                        Case{2.5, kXLargeBox}, Case{4, kXLargeBox}}) {
    EXPECT_EQ(largest_box_for_scale(c.scale), c.box) << c.scale;
  }
}

}  // namespace
}  // namespace teskpick
