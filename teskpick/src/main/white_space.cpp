/*
 * Trims by narrowing a view from each end, one code point at a time, so nothing is copied and the
 * result lives only as long as the caller's text.
 */
#include "white_space.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace teskpick {
namespace {

// The code point starting at `at` of valid UTF-8 text, and its length in bytes.
UChar32 code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
  // Four bytes hold any UTF-8 code point; the cap also keeps the cast from overflowing.
  const auto available = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
  std::int32_t next = 0;
  UChar32 code_point = 0;
  U8_NEXT(bytes, next, available, code_point);
  length = static_cast<std::size_t>(next);
  return code_point;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && u_isUWhiteSpace(code_point_at(text, 0, length))) {
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Backs up to the lead byte: U+3000 (E3 80 80) is removed whole.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!u_isUWhiteSpace(code_point_at(text, start, length))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace teskpick
