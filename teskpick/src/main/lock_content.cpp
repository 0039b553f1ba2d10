#include "lock_content.hpp"

#include "decimal_u32.hpp"
#include "utf8.hpp"
#include "white_space.hpp"

namespace teskpick {

std::optional<std::uint32_t> parse_lock_content(std::string_view bytes) {
  if (!tesk::is_valid_utf8(bytes)) return std::nullopt;
  return parse_decimal_u32(trim_white_space(bytes));
}

}  // namespace teskpick
