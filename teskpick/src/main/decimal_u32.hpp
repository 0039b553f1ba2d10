// The one number syntax the program reads from text it does not control (option values,
// the lock file): an optional '+', then ASCII digits only, at most 4294967295.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace teskpick {

// No white space, sign other than '+', base prefix, exponent or digit separator is taken;
// leading zeros do not switch to octal.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace teskpick
