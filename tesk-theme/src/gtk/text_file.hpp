// Reading the small text files the theme depends on (the colour scheme, the theme file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// The whole file, or none when it cannot be opened or read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::string& path);

}  // namespace tesk
