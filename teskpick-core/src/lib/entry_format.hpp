// The other forms a copy came in: what an application offered beside the text or image
// that the entry's row holds, kept so that the entry can be offered again as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace teskpick {

// One more form of a copy, as the application offered it: bytes a program may ask for
// beside the entry's own text or image.
struct EntryFormat {
  std::vector<std::string> mime_types;  // every name offered for these bytes, in offer order
  std::optional<std::string> data;      // none: the entry's own text or PNG image

  bool operator==(const EntryFormat&) const = default;
};

}  // namespace teskpick
