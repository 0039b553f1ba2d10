// What a GIF's first frame holds, told from its codes before anything is decoded.
#include "gif_pixels.hpp"

#include <gtest/gtest.h>

#include <string>

#include "crafted_images.hpp"
#include "image_bytes.hpp"

namespace teskpick {
namespace {

using testing_support::gif_with_frame;

// Runs one table of crafted GIFs through gif_first_frame_pixels, which gives a bare GifPixels with
// no error to unwrap, so each row is a single comparison and a failing one does not stop the rest.
// Many rows match those put to gif_first_frame, but the same 36-byte cut of the sample differs:
// here the codes before the cut count and the answer is EndEarly, where the other function says
// None.
TEST(GifFirstFramePixels, CountsWhatTheCodesStandFor) {
  struct Case {
    const char* name;
    std::string bytes;
    GifPixels holds;
  };
  const std::string compressed = testing_support::gif_compressed(300, 200);
  // The verdict turns on the frame's area: codes for 1199 pixels fall one short of the 1200 in
  // 40x30, while none at all for 10000x10000 is None and not EndEarly.
  const Case cases[] = {
      {"a whole frame", gif_with_frame(40, 30, {0, 0, 40, 30, 1200}), GifPixels::Whole},
      {"a frame with more codes than pixels", gif_with_frame(4, 3, {0, 0, 4, 3, 20}),
       GifPixels::Whole},
      {"a whole frame smaller than the screen", gif_with_frame(40, 30, {10, 10, 5, 5, 25}),
       GifPixels::Whole},
      {"codes that grow to 12 bits", compressed, GifPixels::Whole},
      {"the same cut halfway", compressed.substr(0, compressed.size() / 2), GifPixels::EndEarly},
      {"the recorder's sample", testing_record::kGif, GifPixels::Whole},
      {"one pixel short", gif_with_frame(40, 30, {0, 0, 40, 30, 1199}), GifPixels::EndEarly},
      {"a single pixel of 10000x10000", testing_support::gif_claiming(10000, 10000),
       GifPixels::EndEarly},
      {"no pixel at all", gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}), GifPixels::None},
      {"no frame", testing_support::gif_without_frame(10000, 10000), GifPixels::None},
      {"cut inside the screen's colours", testing_record::kGif.substr(0, 15), GifPixels::None},
      {"cut inside the frame's codes", testing_record::kGif.substr(0, 36), GifPixels::EndEarly},
      {"cut before the frame's codes", testing_record::kGif.substr(0, 30), GifPixels::None},
      {"a block no GIF has", testing_record::kGif.substr(0, 19) + "\x7f", GifPixels::Unreadable},
      {"no GIF signature", testing_record::kPng, GifPixels::Unreadable},
  };
  for (const auto& [name, bytes, holds] : cases) {
    EXPECT_EQ(gif_first_frame_pixels(bytes), holds) << name;
  }
}

}  // namespace
}  // namespace teskpick
