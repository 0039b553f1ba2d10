// The bytes of the single-instance lock file, which any process of the user can write;
// the number read from them is the process the picker asks `kill` to end.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.hpp"
#include "lock_content.hpp"
#include "utf8.hpp"
#include "white_space.hpp"

namespace {

// The number the digits spell, computed apart from the parser: none past 32 bits.
std::optional<std::uint32_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool starts_with_white_space(std::string_view text) {
  std::int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at,
          static_cast<std::int32_t>(text.size()), c);
  return u_isUWhiteSpace(c);
}

bool ends_with_white_space(std::string_view text) {
  auto at = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, at, c);
  return u_isUWhiteSpace(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto pid = teskpick::parse_lock_content(bytes);
  if (!tesk::is_valid_utf8(bytes)) {
    FUZZ_CHECK(!pid);
    return 0;
  }

  const auto trimmed = teskpick::trim_white_space(bytes);
  FUZZ_CHECK(trimmed.data() >= bytes.data() &&
             trimmed.data() + trimmed.size() <= bytes.data() + bytes.size());
  FUZZ_CHECK(tesk::is_valid_utf8(trimmed));
  FUZZ_CHECK(trimmed.empty() ||
             (!starts_with_white_space(trimmed) && !ends_with_white_space(trimmed)));

  auto digits = trimmed;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  FUZZ_CHECK(pid == digits_value(digits));
  return 0;
}
