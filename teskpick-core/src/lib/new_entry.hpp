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
  // The image paths of the rows that fell beyond the history's limit. Their files are
  // the caller's to remove once the transaction has committed (remove_unnamed_images).
  std::vector<std::string> dropped_image_paths;
};

// The timestamp a capture gets: the current time, but always above every other row.
// The picker lists by timestamp alone and shows rows of equal timestamp oldest first,
// so two copies within one second would otherwise come out in the wrong order. A
// burst of copies runs a few seconds ahead of the clock, which the rows show as
// "just now" all the same.
std::int64_t capture_timestamp(std::int64_t now, std::optional<std::int64_t> newest_other);

}  // namespace teskpick
