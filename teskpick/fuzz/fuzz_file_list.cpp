// A file copy's list of URIs, as the row shows it and the search reads it. Lists come
// from a database that other programs write; the store hands out only valid UTF-8, so the
// input is made valid first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "clip_entry.hpp"
#include "file_list.hpp"
#include "fuzz_support.hpp"
#include "utf8.hpp"

namespace {

constexpr std::size_t kRowCharacters = 120;
constexpr std::string_view kEllipsis = "\u2026";

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

teskpick::ClipEntry entry(std::string mime_type, std::string content) {
  teskpick::ClipEntry made;
  made.mime_type = std::move(mime_type);
  made.content = std::move(content);
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list = tesk::to_lossy_utf8(fuzz_support::bytes_of(data, size));
  const auto whole = teskpick::file_list_text(list);
  const auto cut = teskpick::file_list_text(list, kRowCharacters);
  FUZZ_CHECK(whole.has_value() == cut.has_value());
  FUZZ_CHECK(teskpick::listed_files(entry("text/uri-list", list)) == whole);
  FUZZ_CHECK(!teskpick::listed_files(entry("text/plain", list)));
  if (!whole) return 0;

  // One line of valid UTF-8, whole or cut to the row's length; what is cut is marked, and
  // the rest is the whole text's start.
  for (const std::string& text : {*whole, *cut}) {
    FUZZ_CHECK(tesk::is_valid_utf8(text));
    FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(text.find(" file: ") != std::string::npos ||
               text.find(" files: ") != std::string::npos);
  }
  FUZZ_CHECK(characters(*cut) <= kRowCharacters);
  if (characters(*whole) <= kRowCharacters) {
    FUZZ_CHECK(*cut == *whole);
  } else {
    FUZZ_CHECK(cut->ends_with(kEllipsis));
    FUZZ_CHECK(
        whole->starts_with(std::string_view(*cut).substr(0, cut->size() - kEllipsis.size())));
  }
  return 0;
}
