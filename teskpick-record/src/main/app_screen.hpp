// What --ignore-app keeps out of the history: every copy made while a window of a matching
// application has the focus. The patterns match the whole application id.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icu_regex.hpp"

namespace teskpick {

class AppScreen {
 public:
  // The error is the one line that names the first bad pattern, without the prefix.
  static std::expected<AppScreen, std::string> make(const std::vector<std::string>& ignore_app);

  bool empty() const { return rules_.empty(); }

  // Why a copy made while `app` has the focus is not to be kept; none when no pattern
  // matches it (an empty `app`, no window focused, matches only a pattern that takes it).
  std::optional<std::string> skip_reason(std::string_view app) const;

 private:
  struct Rule {
    std::string pattern;
    IcuRegex regex;
  };
  std::vector<Rule> rules_;
};

}  // namespace teskpick
