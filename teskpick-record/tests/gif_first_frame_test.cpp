// How much of a GIF's first frame its data holds, told before gdk-pixbuf decodes it.
#include "gif_first_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "crafted_images.hpp"
#include "image_bytes.hpp"

namespace teskpick {
namespace {

using testing_support::gif_with_frame;

// Feeds tables of crafted GIFs to gif_first_frame and checks both sides of what it returns. This
// first test wants a value for each row, so cut, empty and unreadable data come back as a
// GifPixels verdict and not as an error. The second wants an error, carrying the size claimed, for
// a size over the limits. The two meet at 10000x10000, which gets a verdict here, while
// 10001x10000 is refused there.
TEST(GifFirstFrame, TellsHowMuchOfTheFrameItsDataHolds) {
  struct Case {
    const char* name;
    std::string bytes;
    GifPixels holds;
  };
  const std::string compressed = testing_support::gif_compressed(300, 200);
  // The fifth number of a frame is how many pixels its codes stand for, weighed against the
  // frame's own area and not the screen's. A 40x30 frame needs 1200, so 1199 already ends early,
  // while 25 fill a 5x5 frame on the same screen and 20 are more than enough for 4x3.
  const Case cases[] = {
      {"a whole frame", gif_with_frame(40, 30, {0, 0, 40, 30, 1200}), GifPixels::Whole},
      {"a frame with more codes than pixels", gif_with_frame(4, 3, {0, 0, 4, 3, 20}),
       GifPixels::Whole},
      {"a whole frame smaller than the screen", gif_with_frame(40, 30, {10, 10, 5, 5, 25}),
       GifPixels::Whole},
      {"a whole interlaced frame", gif_with_frame(40, 30, {0, 0, 40, 30, 1200, true}),
       GifPixels::Whole},
      {"codes that grow to 12 bits", compressed, GifPixels::Whole},
      {"the same cut halfway", compressed.substr(0, compressed.size() / 2), GifPixels::EndEarly},
      {"the recorder's sample", testing_record::kGif, GifPixels::Whole},
      {"one pixel short", gif_with_frame(40, 30, {0, 0, 40, 30, 1199}), GifPixels::EndEarly},
      {"codes that end halfway", gif_with_frame(40, 30, {0, 0, 40, 30, 600}), GifPixels::EndEarly},
      {"an interlaced frame whose codes end halfway",
       gif_with_frame(40, 30, {0, 0, 40, 30, 600, true}), GifPixels::EndEarly},
      {"a single pixel of 10000x10000, at the limits", testing_support::gif_claiming(10000, 10000),
       GifPixels::EndEarly},
      {"no pixel at all", gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}), GifPixels::None},
      {"no frame", testing_support::gif_without_frame(10000, 10000), GifPixels::None},
      {"cut inside the screen's colours", testing_record::kGif.substr(0, 15), GifPixels::None},
      {"cut before the frame's codes", testing_record::kGif.substr(0, 30), GifPixels::None},
      // giflib takes a block of codes whole or not at all.
      {"cut inside the frame's only block of codes", testing_record::kGif.substr(0, 36),
       GifPixels::None},
      {"pixels of 9 bits",
       testing_support::with_gif_pixel_bits(gif_with_frame(40, 30, {0, 0, 40, 30, 1200}), 9),
       GifPixels::OverEightBits},
      {"a block no GIF has", testing_record::kGif.substr(0, 19) + "\x7f", GifPixels::Unreadable},
      {"no GIF signature", testing_record::kPng, GifPixels::Unreadable},
  };
  for (const auto& [name, bytes, holds] : cases) {
    const auto pixels = gif_first_frame(bytes);
    // Stops the test at the first row without a value, since the next line dereferences it.
    ASSERT_TRUE(pixels.has_value()) << name;
    EXPECT_EQ(*pixels, holds) << name;
  }
}

// Each holds a single pixel: a frame read row by row would end early instead.
TEST(GifFirstFrame, RefusesASizeBeyondTheLimitsBeforeReadingARow) {
  struct Case {
    const char* name;
    std::string bytes;
    ImageSize claimed;
  };
  // The second row is 100010000 pixels, just over the 100000000 that still pass above. In the
  // third the 40x30 screen is within the limits, so only the frame's own size can cause the
  // refusal.
  const Case cases[] = {
      {"screen and frame", testing_support::gif_claiming(20000, 20000), {20000, 20000}},
      {"a pixel past the limits", testing_support::gif_claiming(10001, 10000), {10001, 10000}},
      {"a frame far larger than its screen",
       gif_with_frame(40, 30, {0, 0, 20000, 20000, 1}),
       {20000, 20000}},
  };
  for (const auto& [name, bytes, claimed] : cases) {
    const auto pixels = gif_first_frame(bytes);
    ASSERT_FALSE(pixels.has_value()) << name;
    EXPECT_EQ(pixels.error().reason, ImageRejection::Reason::TooLarge) << name;
    EXPECT_EQ(pixels.error().claimed, claimed) << name;
  }
}

}  // namespace
}  // namespace teskpick
