/*
 * Checks bytes against UTF-8 in one pass, sequence by sequence: the lead byte gives the length and
 * may narrow the second byte's range, and later bytes must lie in 80 to BF.
 */
#include "utf8.hpp"

#include <cstdint>

namespace teskpick {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;  // allowed range of the second byte
    std::uint8_t high = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Tested before the following bytes are read: E2 82 at the end has 2 bytes of 3 and is
    // refused.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<std::uint8_t>(bytes[i + k]);
      const std::uint8_t lo = k == 1 ? low : 0x80;
      const std::uint8_t hi = k == 1 ? high : 0xBF;
      if (byte < lo || byte > hi) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace teskpick
