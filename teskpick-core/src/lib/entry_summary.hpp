// What a listing says of an entry without reading its content: enough for a program
// that holds the entry already to know it again. SQLite keeps a row's columns in their
// declared order, and reaching a column that follows a large text (the content hash, the
// image path) walks every page of that text; the id, the timestamp and the MIME type
// come before it, and cost the same for a text of any size.
#pragma once

#include <cstdint>
#include <string>

namespace teskpick {

struct EntrySummary {
  std::int64_t id = 0;
  std::int64_t timestamp = 0;  // seconds since the Unix epoch
  std::string mime_type;

  bool operator==(const EntrySummary&) const = default;
};

}  // namespace teskpick
