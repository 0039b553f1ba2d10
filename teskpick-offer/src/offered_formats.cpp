/*
 * Builds the list of names and bytes to offer from an entry already read. Recorded names go in
 * first, then plain-text aliases fill the gaps, all through one helper that skips names already
 * present. No bytes are copied: the result holds views into the entry.
 */
#include "offered_formats.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace teskpick {
namespace {

// The names wl-copy offers a text under, and that programs on X11 (through Xwayland)
// and on Wayland ask for it by.
constexpr std::array<std::string_view, 5> kPlainTextNames = {
    "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

// The casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte may be.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool offered(const std::vector<OfferedFormat>& formats, std::string_view name) {
  return std::ranges::any_of(formats,
                             [&](const OfferedFormat& format) { return format.name == name; });
}

// The first offer of a name wins, so call order is priority. The comparison is exact, so
// "TEXT/PLAIN" does not keep "text/plain" from being added.
void offer(std::vector<OfferedFormat>& formats, std::string_view name, std::string_view bytes) {
  if (!offered(formats, name)) formats.push_back({std::string(name), bytes});
}

}  // namespace

bool is_plain_text_name(std::string_view name) {
  // MIME types are compared without regard to case; the X11 atoms are not.
  return equal_ignoring_case(name, "text/plain") ||
         equal_ignoring_case(name, "text/plain;charset=utf-8") || name == "UTF8_STRING" ||
         name == "STRING" || name == "TEXT";
}

std::vector<OfferedFormat> offered_formats(const EntryContent& entry) {
  std::vector<OfferedFormat> formats;
  if (entry.formats.empty()) offer(formats, entry.mime_type, entry.bytes);
  for (const EntryFormat& format : entry.formats) {
    // Data that is present but empty is offered as empty; only absent data falls back to the
    // entry's bytes.
    const std::string_view bytes = format.data ? std::string_view(*format.data) : entry.bytes;
    for (const std::string& name : format.mime_types) offer(formats, name, bytes);
  }
  const auto text = std::ranges::find_if(
      formats, [](const OfferedFormat& format) { return is_plain_text_name(format.name); });
  if (text == formats.end()) return formats;
  // Taken out before the loop, because a push_back there may reallocate `formats` and invalidate
  // `text`.
  const std::string_view text_bytes = text->bytes;
  // With rows "text/html" and "text/plain", the latter's bytes are added under the four other
  // names, giving six in all.
  for (const std::string_view name : kPlainTextNames) offer(formats, name, text_bytes);
  return formats;
}

}  // namespace teskpick
