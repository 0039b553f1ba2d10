// What the clipboard recorder hands the store: one capture, and what recording it
// changed. The picker never records; only the recorder uses these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teskpick {

// A capture's columns, apart from the id (SQLite's) and the timestamp (the store's).
struct NewEntry {
  std::string mime_type;
  std::optional<std::string> content;
  std::optional<std::string> image_path;
  std::string content_hash;
};

struct RecordResult {
  std::int64_t timestamp = 0;  // the one the capture's row now carries
  std::int64_t id = 0;         // the capture's new row
  // The image paths of the rows that fell beyond the history's limit. Their files are
  // the caller's to remove once the transaction has committed (remove_unnamed_images).
  std::vector<std::string> dropped_image_paths;
};

}  // namespace teskpick
