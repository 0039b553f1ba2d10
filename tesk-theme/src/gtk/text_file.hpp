// Reading the small text files the theme depends on (the colour scheme, the theme file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The whole file, or none when it cannot be opened or read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::string& path);

}  // namespace tesk
