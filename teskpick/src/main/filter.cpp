#include "filter.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <limits>

#include "file_list.hpp"

namespace teskpick {
namespace {

// ICU's name for the root locale: language-neutral case mapping, unlike the default
// locale, which ICU takes from the environment.
constexpr const char* kRootLocale = "";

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
  if (const auto files = listed_files(entry)) {
    return lower_case(*files).find(lower_case(query)) != std::string::npos;
  }
  return lower_case(*entry.content).find(lower_case(query)) != std::string::npos;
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
