// The texts a history row shows: a one-line preview of the content and its age, and
// what the row says of itself to a screen reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clip_entry.hpp"

namespace teskpick {

// How long a row's text may be; the label ellipsizes it further when the panel is narrow.
inline constexpr std::size_t kPreviewCharacters = 120;

// The first line (a carriage return before the line feed dropped), cut to at most 120
// characters. Nothing is trimmed and nothing marks the cut.
std::string preview_text(const std::optional<std::string>& content);

// "just now", "{n}m ago", "{n}h ago" or "{n}d ago" for the age now - timestamp,
// computed without overflow.
std::string age_text(std::int64_t timestamp, std::int64_t now);

enum class RowKind { Text, Image, Files };

struct RowPreview {
  RowKind kind;
  std::string text;  // empty for an image, which shows its thumbnail

  bool operator==(const RowPreview&) const = default;
};

// What a row shows of its entry: an image its thumbnail, a file copy its files
// (listed_files, cut to kPreviewCharacters), any other entry its preview_text.
RowPreview row_preview(const ClipEntry& entry);

// The row's accessible label, in the words the row shows, so that what is heard matches
// what is seen: "Text: {preview}, {age}", "Image, {age}" or, for files, the preview as it
// stands ("3 files: a, b, c, {age}"), then ", pinned" for a pinned entry. An empty preview
// (a text that starts with a line break) leaves just "Text".
std::string row_label(RowKind kind, std::string_view preview, std::string_view age, bool pinned);

}  // namespace teskpick
