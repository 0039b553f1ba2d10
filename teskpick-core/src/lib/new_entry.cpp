#include "new_entry.hpp"

#include <algorithm>
#include <limits>

namespace teskpick {

std::int64_t capture_timestamp(std::int64_t now, std::optional<std::int64_t> newest_other) {
  if (!newest_other) return now;
  if (*newest_other == std::numeric_limits<std::int64_t>::max()) return *newest_other;
  return std::max(now, *newest_other + 1);
}

}  // namespace teskpick
