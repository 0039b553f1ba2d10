// One row of the clipboard history, held in memory. A plain value: it owns its texts
// and has no link back to the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace teskpick {

struct ClipEntry {
  std::int64_t id = 0;
  std::int64_t timestamp = 0;  // seconds since the Unix epoch
  std::string mime_type;
  std::optional<std::string> content;
  std::optional<std::string> image_path;
  std::string content_hash;

  bool operator==(const ClipEntry&) const = default;
};

// An image entry: its MIME type is at least six bytes long and begins with "image/".
bool is_image(const ClipEntry& entry);

}  // namespace teskpick
