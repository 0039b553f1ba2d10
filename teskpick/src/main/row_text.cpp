#include "row_text.hpp"

#include <cstdint>
#include <string_view>

#include "file_list.hpp"

namespace teskpick {
namespace {

// Byte length of the first `count` characters. Content comes from the store, which only
// hands out valid UTF-8, so a character ends where the next lead byte begins.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
    const bool lead = (static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80;
    if (lead && seen++ == count) break;
  }
  return bytes;
}

}  // namespace

std::string preview_text(const std::optional<std::string>& content) {
  std::string_view line = content ? std::string_view(*content) : std::string_view();
  if (const auto feed = line.find('\n'); feed != std::string_view::npos) {
    line = line.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return std::string(line.substr(0, prefix_bytes(line, kPreviewCharacters)));
}

RowPreview row_preview(const ClipEntry& entry) {
  if (is_image(entry)) return {RowKind::Image, {}};
  if (auto files = listed_files(entry, kPreviewCharacters)) return {RowKind::Files, *files};
  return {RowKind::Text, preview_text(entry.content)};
}

std::string age_text(std::int64_t timestamp, std::int64_t now) {
  std::int64_t age = 0;
  if (__builtin_sub_overflow(now, timestamp, &age)) {
    age = timestamp < 0 ? INT64_MAX : INT64_MIN;
  }
  if (age < 60) return "just now";
  if (age < 3600) return std::to_string(age / 60) + "m ago";
  if (age < 86400) return std::to_string(age / 3600) + "h ago";
  return std::to_string(age / 86400) + "d ago";
}

std::string row_label(RowKind kind, std::string_view preview, std::string_view age, bool pinned) {
  std::string label;
  switch (kind) {
    case RowKind::Text:
      label = preview.empty() ? "Text" : "Text: " + std::string(preview);
      break;
    case RowKind::Image:
      label = "Image";
      break;
    case RowKind::Files:  // "3 files: ..." says what the row is by itself
      label = preview;
      break;
  }
  label += ", ";
  label += age;
  if (pinned) label += ", pinned";
  return label;
}

}  // namespace teskpick
