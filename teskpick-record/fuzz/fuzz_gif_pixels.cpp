// A GIF on the clipboard, from whatever program copied it: its codes are counted before
// gdk-pixbuf decodes it, and the count must stay within the bytes whatever they hold.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "gif_pixels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::GifPixels;
  const auto bytes = fuzz_support::bytes_of(data, size);
  const GifPixels pixels = teskpick::gif_first_frame_pixels(bytes);
  // Without a GIF's signature there is nothing to count; a frame that holds pixels needs
  // the screen, the image descriptor, a code size and a sub-block at the least.
  if (!bytes.starts_with("GIF87a") && !bytes.starts_with("GIF89a")) {
    FUZZ_CHECK(pixels == GifPixels::Unreadable);
  }
  if (pixels == GifPixels::Whole || pixels == GifPixels::EndEarly) FUZZ_CHECK(size >= 13 + 10 + 3);
  return 0;
}
