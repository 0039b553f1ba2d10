#pragma once

#include <string_view>

namespace teskpick {

// Valid UTF-8 text without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace teskpick
