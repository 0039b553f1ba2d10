// The one-line preview of a text entry. Entries come from a database that other programs
// write; the store hands out only valid UTF-8, so the input is made valid first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "row_text.hpp"
#include "utf8.hpp"

namespace {

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content = tesk::to_lossy_utf8(fuzz_support::bytes_of(data, size));
  FUZZ_CHECK(tesk::is_valid_utf8(content));
  const std::string preview = teskpick::preview_text(content);

  // A valid prefix of the first line, at most 120 characters, cut only where the line goes
  // on past them.
  FUZZ_CHECK(tesk::is_valid_utf8(preview));
  FUZZ_CHECK(content.starts_with(preview));
  FUZZ_CHECK(preview.find('\n') == std::string::npos);
  FUZZ_CHECK(characters(preview) <= 120);
  const std::string_view rest = std::string_view(content).substr(preview.size());
  if (characters(preview) < 120) {
    FUZZ_CHECK(rest.empty() || rest.starts_with('\n') || rest.starts_with("\r\n"));
  }
  FUZZ_CHECK(teskpick::preview_text(std::nullopt).empty());
  return 0;
}
