// What the recorder keeps of a child's output: all of it within a limit, or only its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace teskpick {

// Appends `more` to `kept` when the two hold at most `limit` bytes together. Beyond it,
// false, with `kept` as it was.
bool append_within(std::string& kept, std::string_view more, std::size_t limit);

// Appends `more` to `kept` and drops from the front whatever goes beyond `limit` bytes:
// `kept` holds the last `limit` bytes of all that was appended.
void append_keeping_end(std::string& kept, std::string_view more, std::size_t limit);

}  // namespace teskpick
