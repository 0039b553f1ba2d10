// Whole numbers that the user writes on a command line: plain decimal only, where CLI11
// alone would read "0x10" as 16 and "010" as 8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace teskpick {

// `text` as a number from 1 to the largest std::int64_t, written in decimal digits alone
// (no sign, no space); none otherwise.
std::optional<std::int64_t> positive_decimal(std::string_view text);

}  // namespace teskpick
