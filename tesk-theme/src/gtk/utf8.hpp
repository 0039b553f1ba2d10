#pragma once

#include <string>
#include <string_view>

namespace tesk {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The text with every maximal invalid sequence replaced by U+FFFD, for showing bytes
// (such as a path) that need not be UTF-8.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace tesk
