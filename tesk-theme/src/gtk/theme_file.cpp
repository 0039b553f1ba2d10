/*
 * Builds the stylesheet's location from environment variables and compares paths purely as text,
 * without asking the file system.
 */
#include "theme_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base_dirs.hpp"
#include "utf8.hpp"

namespace tesk {
namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b"; the views point into `path`.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string theme_file_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (runtime != nullptr && *runtime != '\0' && is_valid_utf8(runtime)) {
    base = runtime;
  } else {
    base = cache_home().value_or("/tmp");
  }
  return join_path(join_path(base, "tesk"), "theme.css");
}

bool same_path(std::string_view a, std::string_view b) {
  // Splitting loses the leading slash, so "/a" and "a" would otherwise compare equal.
  const bool a_absolute = a.starts_with('/');
  const bool b_absolute = b.starts_with('/');
  return a_absolute == b_absolute && components(a) == components(b);
}

}  // namespace tesk
