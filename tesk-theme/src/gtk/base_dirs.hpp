// Where the user's home, data and cache directories are, by the XDG base-directory
// conventions. Paths are byte strings: values from the environment and the password
// database are used as they are, valid UTF-8 or not. Nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// HOME when set and non-empty (even if relative); else the password database's home
// field for the real user id; else none.
std::optional<std::string> home_directory();

// XDG_DATA_HOME when absolute; else the home directory joined with ".local/share".
std::optional<std::string> data_home();

// XDG_CACHE_HOME when absolute; else the home directory joined with ".cache".
std::optional<std::string> cache_home();

// Joins `part` onto `base`. An absolute part replaces the base; otherwise one '/' goes
// between them unless the base is empty or already ends in '/'. Nothing is normalised.
std::string join_path(std::string_view base, std::string_view part);

}  // namespace tesk
