#include "filter.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "file_list.hpp"

namespace teskpick {
namespace {

// ICU's name for the root locale: language-neutral case mapping, unlike the default
// locale, which ICU takes from the environment.
constexpr const char* kRootLocale = "";

// Whether `text` is ASCII alone, eight bytes at a time.
bool is_ascii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (; text.size() - at >= sizeof seen; at += sizeof seen) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    seen |= word;
  }
  for (; at < text.size(); ++at) seen |= static_cast<unsigned char>(text[at]);
  return (seen & kHighBits) == 0;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether ASCII `text`, lowered, holds `lowered`, found without a lowered copy of it.
bool ascii_holds_lowered(std::string_view text, std::string_view lowered) {
  if (lowered.empty()) return true;
  if (lowered.size() > text.size()) return false;
  const char first = lowered.front();
  const char first_upper =
      first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const std::string_view rest = lowered.substr(1);
  for (std::size_t at = 0; at + lowered.size() <= text.size(); ++at) {
    if (text[at] != first && text[at] != first_upper) continue;
    if (std::ranges::equal(rest, text.substr(at + 1, rest.size()), {}, {}, ascii_lower)) {
      return true;
    }
  }
  return false;
}

// Whether `text`, lowered, holds `query`, lowered. For ASCII text, as most large texts
// are, lowering is A-Z to a-z alone, and the text is searched as it is: lowering
// megabytes whole with ICU at every key typed made a search of large texts slow. Other
// text is lowered whole: some of its characters lower to ASCII (the Kelvin sign to k).
bool lowered_holds(std::string_view text, std::string_view query) {
  const std::string lowered_query = lower_case(query);
  if (!is_ascii(text)) return lower_case(text).find(lowered_query) != std::string::npos;
  // Lowered, ASCII holds no other byte.
  return is_ascii(lowered_query) && ascii_holds_lowered(text, lowered_query);
}

}  // namespace

std::string lower_case(std::string_view text) {
  // ICU measures strings in int32_t; nothing that long ever reaches the picker, and an
  // unlowered text is the least surprising answer if it does.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::string(text);
  }
  std::string lowered;
  lowered.reserve(text.size());
  icu::StringByteSink<std::string> sink(&lowered);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower(kRootLocale, 0,
                            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return lowered;
}

bool content_matches(const ClipEntry& entry, std::string_view query) {
  if (!entry.content) return false;
  // A file copy is found by the names it lists, every one, not by its URIs.
  if (const auto files = listed_files(entry)) return lowered_holds(*files, query);
  return lowered_holds(*entry.content, query);
}

bool row_visible(const ClipEntry* entry, bool deleted, std::string_view query, Category category,
                 bool pinned) {
  if (entry == nullptr || deleted) return false;
  if (category == Category::Pinned && !pinned) return false;
  const bool image = is_image(*entry);
  if (category == Category::Images) return image;
  if (image && (category == Category::Text || !query.empty())) return false;
  if (query.empty()) return true;
  return content_matches(*entry, query);
}

}  // namespace teskpick
