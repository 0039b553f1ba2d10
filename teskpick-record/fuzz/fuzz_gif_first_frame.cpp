// A GIF on the clipboard, from whatever program copied it: giflib decodes its first frame
// from memory before gdk-pixbuf allocates it. What is ours to keep: giflib reads only
// within the bytes, all it allocates is freed on every way out, and the verdict keeps
// the promises below whatever the bytes hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "gif_first_frame.hpp"
#include "image_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::GifPixels;
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto pixels = teskpick::gif_first_frame(bytes);
  if (!pixels) {
    // Refused for its size alone, which a screen descriptor states at the least.
    const auto& claimed = pixels.error().claimed;
    FUZZ_CHECK(pixels.error().reason == teskpick::ImageRejection::Reason::TooLarge);
    FUZZ_CHECK(claimed.width > 0 && claimed.height > 0);
    FUZZ_CHECK(!teskpick::within_image_limits(claimed.width, claimed.height));
    FUZZ_CHECK(size >= 13);
    return 0;
  }
  // giflib reads nothing without its signature.
  if (!bytes.starts_with("GIF")) FUZZ_CHECK(*pixels == GifPixels::Unreadable);
  // A frame that holds pixels needs the screen, the image descriptor, a code size and a
  // block of codes.
  if (*pixels == GifPixels::Whole || *pixels == GifPixels::EndEarly) {
    FUZZ_CHECK(size >= 13 + 10 + 1 + 2);
  }
  // A whole frame is told from its own bytes: nothing after them can change that.
  if (*pixels == GifPixels::Whole) {
    const auto followed = teskpick::gif_first_frame(std::string(bytes) + "\x21\xff\x2c");
    FUZZ_CHECK(followed.has_value() && *followed == GifPixels::Whole);
  }
  return 0;
}
