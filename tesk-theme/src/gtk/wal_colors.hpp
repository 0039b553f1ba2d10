// The colour scheme that the `wal` tool caches as wal/colors.json.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tesk {

struct WalColors {
  // Every name of the file's "colors" map with its text; the last of a repeated name.
  std::map<std::string, std::string> colors;

  bool operator==(const WalColors&) const = default;
};

// Reads the file's text: one JSON value and nothing after it but whitespace. The value is
// an object whose single "colors" member maps names to strings (other members are
// ignored), or an array holding just that map. Anything else gives none.
std::optional<WalColors> parse_wal_colors(std::string_view text);

// The colour-scheme file below the cache directory; "~/.cache", taken literally, when
// there is no cache directory.
std::string wal_colors_path(const std::optional<std::string>& cache_dir);

// The colour scheme of the user's cache directory, or none when the file is missing,
// unreadable, not UTF-8 or not of the shape above.
std::optional<WalColors> read_wal_colors();

}  // namespace tesk
