// Output read line by line, as tests read what programs print and log.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Whether one of the lines of `text` is `line`, whole.
inline bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& seen : lines_of(text)) {
    if (seen == line) return true;
  }
  return false;
}

}  // namespace testing_support
