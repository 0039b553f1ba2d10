#include "wal_colors.hpp"

#include <nlohmann/json.hpp>

#include "base_dirs.hpp"
#include "text_file.hpp"

namespace tesk {
namespace {

using nlohmann::json;

// The parser would skip a byte-order mark silently and take a NUL byte for the end of
// the text, but JSON text holds neither.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The map of names to colours inside the document, or null when there is none.
const json* color_map(const json& document) {
  if (document.is_array()) return document.size() == 1 ? &document.front() : nullptr;
  if (!document.is_object()) return nullptr;
  const auto member = document.find("colors");
  return member == document.end() ? nullptr : &*member;
}

}  // namespace

std::optional<WalColors> parse_wal_colors(std::string_view text) {
  if (text.starts_with(kByteOrderMark) || text.contains('\0')) return std::nullopt;
  // A parsed object keeps only one of two equal names, so a repeated top-level "colors"
  // has to be counted while parsing.
  int top_level_colors = 0;
  const json::parser_callback_t count_colors =
      [&top_level_colors](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && parsed == "colors") {
          ++top_level_colors;
        }
        return true;
      };
  const json document = json::parse(text, count_colors, /*allow_exceptions=*/false);
  if (document.is_discarded() || top_level_colors > 1) return std::nullopt;

  const json* map = color_map(document);
  if (map == nullptr || !map->is_object()) return std::nullopt;
  WalColors result;
  for (const auto& [name, value] : map->items()) {
    if (!value.is_string()) return std::nullopt;
    result.colors.emplace(name, value.get<std::string>());
  }
  return result;
}

std::string wal_colors_path(const std::optional<std::string>& cache_dir) {
  return join_path(cache_dir.value_or("~/.cache"), "wal/colors.json");
}

std::optional<WalColors> read_wal_colors() {
  const auto text = read_utf8_file(wal_colors_path(cache_home()));
  if (!text) return std::nullopt;
  return parse_wal_colors(*text);
}

}  // namespace tesk
