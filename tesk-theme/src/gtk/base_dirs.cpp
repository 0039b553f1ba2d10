#include "base_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tesk {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> password_database_home() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // One attempt with the suggested size: an entry that does not fit gives none.
  std::vector<char> scratch(suggested < 0 ? 512 : static_cast<std::size_t>(suggested));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) != 0)
    return std::nullopt;
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

// The shared rule of the data and cache directories.
std::optional<std::string> xdg_directory(const char* variable, std::string_view below_home) {
  if (auto value = environment(variable); value && !value->empty() && value->front() == '/') {
    return value;
  }
  auto home = home_directory();
  if (!home) return std::nullopt;
  return join_path(*home, below_home);
}

}  // namespace

std::optional<std::string> home_directory() {
  if (auto home = environment("HOME"); home && !home->empty()) return home;
  return password_database_home();
}

std::optional<std::string> data_home() { return xdg_directory("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> cache_home() { return xdg_directory("XDG_CACHE_HOME", ".cache"); }

std::string join_path(std::string_view base, std::string_view part) {
  if (!part.empty() && part.front() == '/') return std::string(part);
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(part);
  return joined;
}

}  // namespace tesk
