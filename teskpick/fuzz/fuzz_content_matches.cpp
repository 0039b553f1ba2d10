// The search: an entry's text and the typed query, both lowered with ICU. The input is
// the content, a NUL byte, then the query; both are made valid UTF-8 first, as the store
// and the search entry only ever hand out valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "clip_entry.hpp"
#include "filter.hpp"
#include "fuzz_support.hpp"
#include "utf8.hpp"

namespace {

teskpick::ClipEntry entry(std::string mime_type, std::optional<std::string> content) {
  teskpick::ClipEntry made;
  made.mime_type = std::move(mime_type);
  made.content = std::move(content);
  return made;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::Category;
  const auto [content_bytes, query_bytes] =
      fuzz_support::split_once(fuzz_support::bytes_of(data, size));
  const std::string content = tesk::to_lossy_utf8(content_bytes);
  const std::string query = tesk::to_lossy_utf8(query_bytes);

  const std::string lowered = teskpick::lower_case(content);
  FUZZ_CHECK(tesk::is_valid_utf8(lowered));
  FUZZ_CHECK(teskpick::lower_case(lowered) == lowered);
  FUZZ_CHECK(tesk::is_valid_utf8(teskpick::lower_case(query)));

  const auto text = entry("text/plain;charset=utf-8", content);
  const bool matches = teskpick::content_matches(text, query);
  if (is_ascii(content) && is_ascii(query)) {
    FUZZ_CHECK(matches == (ascii_lower(content).find(ascii_lower(query)) != std::string::npos));
  }
  FUZZ_CHECK(teskpick::content_matches(text, ""));

  // What the rows show: a text entry as the search says, an image only without a query.
  FUZZ_CHECK(teskpick::row_visible(&text, false, query, Category::All) == matches);
  FUZZ_CHECK(teskpick::row_visible(&text, false, query, Category::Text) == matches);
  FUZZ_CHECK(!teskpick::row_visible(&text, false, query, Category::Images));
  FUZZ_CHECK(!teskpick::row_visible(&text, true, query, Category::All));

  const auto image = entry("image/png", content);
  FUZZ_CHECK(teskpick::row_visible(&image, false, query, Category::All) == query.empty());
  FUZZ_CHECK(teskpick::row_visible(&image, false, query, Category::Images));

  const auto empty = entry("text/plain;charset=utf-8", std::nullopt);
  FUZZ_CHECK(!teskpick::content_matches(empty, query));
  return 0;
}
