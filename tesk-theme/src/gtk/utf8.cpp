#include "utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tesk {

namespace {

// Length of the well-formed character at the start of `bytes`, or the length of the
// maximal prefix of one (at least 1) negated when it is ill-formed.
long sequence_length(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // allowed range of the second byte
  std::uint8_t high = 0xBF;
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
    return -1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return -static_cast<long>(k);
    const auto byte = static_cast<std::uint8_t>(bytes[k]);
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return -static_cast<long>(k);
  }
  return static_cast<long>(length);
}

// The length of the run of ASCII that `bytes` starts with, counted in whole blocks of 16
// bytes: most texts are mostly ASCII, and a block is looked at in one step instead of one
// character at a time. A block with any other byte in it counts no more.
std::size_t ascii_blocks(std::string_view bytes) {
  constexpr std::size_t kBlock = 16;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t run = 0;
  while (bytes.size() - run >= kBlock) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, bytes.data() + run, sizeof first);
    std::memcpy(&second, bytes.data() + run + sizeof first, sizeof second);
    if (((first | second) & kHighBits) != 0) break;
    run += kBlock;
  }
  return run;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    bytes.remove_prefix(ascii_blocks(bytes));
    if (bytes.empty()) break;
    const long length = sequence_length(bytes);
    if (length < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return true;
}

std::string to_lossy_utf8(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const long length = sequence_length(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, static_cast<std::size_t>(length)));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    bytes.remove_prefix(static_cast<std::size_t>(length > 0 ? length : -length));
  }
  return text;
}

}  // namespace tesk
