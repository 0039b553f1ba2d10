// The bytes of a clipboard capture, from whatever program copied them: recorded as text,
// as one of the image formats, or not at all.
#include <cstddef>
#include <cstdint>

#include "clip_kind.hpp"
#include "fuzz_support.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::ClipKind;
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto kind = teskpick::classify_clip(bytes);
  const auto signature = teskpick::image_signature(bytes);
  const bool utf8 = tesk::is_valid_utf8(bytes);

  if (!kind) {
    // Dropped: blank text, or bytes that are neither text nor a known image.
    FUZZ_CHECK(!signature || utf8);
    FUZZ_CHECK(!utf8 || teskpick::is_blank(bytes));
    return 0;
  }
  FUZZ_CHECK(!teskpick::mime_type_of(*kind).empty());
  if (*kind == ClipKind::Text) {
    // Text is stored as it is and has to be valid UTF-8 with something in it.
    FUZZ_CHECK(utf8 && !bytes.empty() && !teskpick::is_blank(bytes));
  } else {
    FUZZ_CHECK(kind == signature);
    FUZZ_CHECK(teskpick::mime_type_of(*kind).starts_with("image/"));
  }
  return 0;
}
