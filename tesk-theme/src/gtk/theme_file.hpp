// Where the family's shared theme stylesheet lives: tesk/theme.css in the runtime
// directory, else in the cache directory, else in /tmp.
#pragma once

#include <string>
#include <string_view>

namespace tesk {

// Computed afresh on every call from the environment.
std::string theme_file_path();

// Compares paths component by component: repeated or trailing separators make no
// difference, nothing else is resolved.
bool same_path(std::string_view a, std::string_view b);

}  // namespace tesk
