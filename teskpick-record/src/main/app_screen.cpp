#include "app_screen.hpp"

#include <format>

namespace teskpick {

std::expected<AppScreen, std::string> AppScreen::make(const std::vector<std::string>& ignore_app) {
  AppScreen screen;
  for (const std::string& pattern : ignore_app) {
    auto regex = IcuRegex::compile(pattern);
    if (!regex) {
      return std::unexpected(
          std::format("--ignore-app '{}' is not a regular expression: {}", pattern, regex.error()));
    }
    screen.rules_.push_back({pattern, std::move(*regex)});
  }
  return screen;
}

std::optional<std::string> AppScreen::skip_reason(std::string_view app) const {
  for (const Rule& rule : rules_) {
    const auto matched = rule.regex.matches_whole(app);
    if (!matched) {
      return std::format(
          "skipped a copy from {}: --ignore-app '{}' could not be checked against it", app,
          rule.pattern);
    }
    if (*matched)
      return std::format("skipped a copy from {} (--ignore-app '{}')", app, rule.pattern);
  }
  return std::nullopt;
}

}  // namespace teskpick
