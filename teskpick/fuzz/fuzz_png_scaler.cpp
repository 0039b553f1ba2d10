// An image file from the history, which any program may have put on the clipboard (and
// the recorder checked, but the file may have changed since): a PNG is brought down to
// its thumbnail row by row, and whatever it holds gives a thumbnail within the box, or a
// refusal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "png_scaler.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const teskpick::UniqueFd file{::memfd_create("image", 0)};
  if (!file || ::ftruncate(file.get(), 0) != 0 || ::lseek(file.get(), 0, SEEK_SET) != 0) return 0;
  if (!teskpick::write_all(file.get(), fuzz_support::bytes_of(data, size)).has_value() ||
      ::lseek(file.get(), 0, SEEK_SET) != 0) {
    return 0;
  }
  // A small box, so that most inputs are brought down and not only copied.
  constexpr int kBox = 16;
  const auto image = teskpick::scaled_png(file.get(), kBox);
  if (!image) return 0;
  FUZZ_CHECK(image->size.width >= 1 && image->size.width <= kBox);
  FUZZ_CHECK(image->size.height >= 1 && image->size.height <= kBox);
  FUZZ_CHECK(image->pixels.size() ==
             static_cast<std::size_t>(image->size.width) * image->size.height * 4);
  return 0;
}
