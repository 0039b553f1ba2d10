// Whole files read back for checks.
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace testing_support {

// The file's bytes; none when it cannot be opened.
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's bytes, empty when it cannot be opened.
inline std::string file_bytes(const std::string& path) { return read_file(path).value_or(""); }

}  // namespace testing_support
