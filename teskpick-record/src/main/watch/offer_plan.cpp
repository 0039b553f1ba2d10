#include "watch/offer_plan.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "utf8.hpp"

namespace teskpick {
namespace {

using namespace std::string_view_literals;

// Names a program asks the owner of an X selection to act on or report (ICCCM), which
// Xwayland offers beside the data; asking for one is a request, not a read.
constexpr std::array kRequests{"TARGETS"sv, "MULTIPLE"sv,        "SAVE_TARGETS"sv,    "TIMESTAMP"sv,
                               "DELETE"sv,  "INSERT_PROPERTY"sv, "INSERT_SELECTION"sv};

// The plain-text names, in the order asked for: UTF-8 by name first, the X atoms after.
// `text/plain` promises no charset, yet what programs offer under it is UTF-8 as a rule.
constexpr std::array kTextNamesByPreference{"UTF8_STRING"sv, "text/plain"sv, "STRING"sv, "TEXT"sv};
constexpr std::string_view kUtf8TextPrefix = "text/plain;charset=";

// The image formats the recorder converts to PNG, when no PNG is offered.
constexpr std::array kConvertedImages{"image/jpeg"sv, "image/gif"sv, "image/webp"sv, "image/bmp"sv};
constexpr std::string_view kPng = "image/png";
constexpr std::string_view kUriList = "text/uri-list";

bool is_utf8_text_name(std::string_view name) {
  if (!name.starts_with(kUtf8TextPrefix)) return false;
  const auto charset = name.substr(kUtf8TextPrefix.size());
  return std::ranges::equal(charset, "utf-8"sv, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// 0: text/plain;charset=utf-8 in any spelling of the value; then the order of
// kTextNamesByPreference. None: not a plain-text name.
std::optional<std::size_t> text_preference(std::string_view name) {
  if (is_utf8_text_name(name)) return 0;
  const auto found = std::ranges::find(kTextNamesByPreference, name);
  if (found == kTextNamesByPreference.end()) return std::nullopt;
  return 1 + static_cast<std::size_t>(found - kTextNamesByPreference.begin());
}

// What a name may hold: printable characters and inner spaces. Real names are nearly
// all ASCII without a space, yet LibreOffice's own formats carry quoted words
// (application/x-openoffice-embed-source-xml;windows_formatname="Star Embed Source (XML)")
// and at times a document's name, and losing those loses what an office paste needs.
// Control and format characters (line breaks, the names' separator in the history among
// them, and direction overrides) and other spaces would garble every line and list a
// name shows up in.
bool is_printable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
      return false;
    case G_UNICODE_SPACE_SEPARATOR:
      return c == ' ';
    default:
      return true;
  }
}

bool is_usable_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxOfferedNameBytes || name.front() == ' ' ||
      name.back() == ' ' || !tesk::is_valid_utf8(name)) {
    return false;
  }
  for (const char* c = name.data(); c < name.data() + name.size(); c = g_utf8_next_char(c)) {
    if (!is_printable(g_utf8_get_char(c))) return false;
  }
  return true;
}

bool is_request(std::string_view name) { return std::ranges::contains(kRequests, name); }

// The offered names worth a thought: usable, no request, not the hint, each once, in
// offer order.
std::vector<std::string_view> candidates(const std::vector<std::string>& offered) {
  std::vector<std::string_view> names;
  for (const std::string_view name : offered) {
    if (!is_usable_name(name) || is_request(name) || name == kPasswordManagerHint) continue;
    if (!std::ranges::contains(names, name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> text_names(const std::vector<std::string_view>& names) {
  std::vector<std::string> text;
  for (const auto name : names) {
    if (text_preference(name)) text.emplace_back(name);
  }
  return text;
}

FormatRead text_main(std::vector<std::string> names, std::int64_t max_text_bytes) {
  const auto preferred = std::ranges::min_element(
      names, {}, [](const std::string& name) { return *text_preference(name); });
  std::string read_as = *preferred;
  return {.read_as = std::move(read_as),
          .names = std::move(names),
          .max_bytes = static_cast<std::size_t>(std::max<std::int64_t>(max_text_bytes, 0)),
          .deadline = kMainReadDeadline};
}

FormatRead single_main(std::string_view name, std::size_t max_bytes) {
  return {.read_as = std::string(name),
          .names = {std::string(name)},
          .max_bytes = max_bytes,
          .deadline = kMainReadDeadline};
}

std::optional<FormatRead> main_read(const std::vector<std::string_view>& names,
                                    std::int64_t max_text_bytes) {
  if (auto text = text_names(names); !text.empty()) {
    return text_main(std::move(text), max_text_bytes);
  }
  if (std::ranges::contains(names, kPng)) return single_main(kPng, kMaxImageMainBytes);
  const auto image = std::ranges::find_if(
      names, [](std::string_view name) { return std::ranges::contains(kConvertedImages, name); });
  if (image != names.end()) return single_main(*image, kMaxImageMainBytes);
  if (std::ranges::contains(names, kUriList)) {
    return single_main(kUriList,
                       static_cast<std::size_t>(std::max<std::int64_t>(max_text_bytes, 0)));
  }
  return std::nullopt;
}

// Appends the names `kept` lacks, in their order.
void add_names(std::vector<std::string>& kept, std::vector<std::string> names) {
  for (auto& name : names) {
    if (!std::ranges::contains(kept, name)) kept.push_back(std::move(name));
  }
}

bool named_in(const std::vector<EntryFormat>& formats, const std::string& name) {
  return std::ranges::any_of(formats, [&name](const EntryFormat& format) {
    return std::ranges::contains(format.mime_types, name);
  });
}

}  // namespace

FormatRead hint_read() {
  return {.read_as = std::string(kPasswordManagerHint),
          .names = {std::string(kPasswordManagerHint)},
          .max_bytes = kMaxHintBytes,
          .deadline = kHintReadDeadline};
}

bool hint_says_secret(std::string_view hint_bytes) {
  const auto end = hint_bytes.find_last_not_of("\0 \t\n\v\f\r"sv);
  return end == std::string_view::npos || hint_bytes.substr(0, end + 1) == "secret";
}

OfferPlan plan_offer(const std::vector<std::string>& offered, std::int64_t max_text_bytes) {
  OfferPlan plan;
  plan.hint = std::ranges::contains(offered, kPasswordManagerHint);
  const auto names = candidates(offered);
  plan.main = main_read(names, max_text_bytes);
  if (!plan.main) return plan;
  for (const auto name : names) {
    if (plan.others.size() == kMaxOtherFormats) break;
    if (std::ranges::contains(plan.main->names, name)) continue;
    plan.others.push_back({.read_as = std::string(name),
                           .names = {std::string(name)},
                           .max_bytes = kMaxOtherFormatBytes,
                           .deadline = kOtherReadDeadline});
  }
  return plan;
}

std::vector<EntryFormat> formats_to_keep(std::vector<std::string> main_names,
                                         std::string_view main_bytes,
                                         std::vector<ReadFormat> others) {
  if (others.empty()) return {};
  std::vector<EntryFormat> kept(1);
  add_names(kept.front().mime_types, std::move(main_names));
  for (auto& other : others) {
    // A name already kept stands for the bytes it came with first.
    std::erase_if(other.names, [&kept](const std::string& name) { return named_in(kept, name); });
    if (other.names.empty()) continue;
    auto same = kept.begin();
    if (other.bytes != main_bytes) {
      same = std::find_if(kept.begin() + 1, kept.end(), [&other](const EntryFormat& format) {
        return format.data == other.bytes;
      });
    }
    if (same != kept.end()) {
      add_names(same->mime_types, std::move(other.names));
    } else {
      kept.push_back({.mime_types = {}, .data = std::move(other.bytes)});
      add_names(kept.back().mime_types, std::move(other.names));
    }
  }
  if (kept.size() == 1) return {};
  return kept;
}

}  // namespace teskpick
