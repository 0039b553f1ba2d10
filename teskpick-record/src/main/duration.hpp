// How long the recorder keeps unpinned entries, as people write it: a whole number and
// a unit, "30m", "12h", "7d", "2w".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace teskpick {

// Seconds in `text`: digits (at least 1 in value) and one of s, m, h, d, w; none for
// anything else, a bare number included, or a length beyond what 64 bits hold.
std::optional<std::int64_t> parse_duration(std::string_view text);

}  // namespace teskpick
