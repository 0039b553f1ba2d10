// A PNG on the clipboard, from whatever program copied it: kept byte for byte only when
// it reads through to its end within the image limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "image_limits.hpp"
#include "png_check.hpp"

namespace {

std::int64_t big_endian_u32(const std::uint8_t* bytes) {
  return (std::int64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::ImageRejection;
  const auto checked = teskpick::check_png(std::span(data, size));
  if (checked) {
    // A kept PNG starts with the signature and its header, whose size it reports.
    FUZZ_CHECK(size >= 33);
    FUZZ_CHECK(teskpick::within_image_limits(checked->width, checked->height));
    FUZZ_CHECK(checked->width == big_endian_u32(data + 16));
    FUZZ_CHECK(checked->height == big_endian_u32(data + 20));
    return 0;
  }
  const auto& rejection = checked.error();
  if (rejection.reason == ImageRejection::Reason::TooLarge) {
    FUZZ_CHECK(!teskpick::within_image_limits(rejection.claimed.width, rejection.claimed.height));
  }
  FUZZ_CHECK(!teskpick::skip_message(rejection, "image/png").empty());
  return 0;
}
