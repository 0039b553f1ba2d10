#include "text_screen.hpp"

#include <format>

#include "secret_patterns.hpp"

namespace teskpick {

TextPattern command_line_pattern(std::string pattern) {
  std::string origin = std::format("--ignore-text '{}'", pattern);
  return {std::move(pattern), std::move(origin)};
}

std::expected<TextScreen, std::string> TextScreen::make(const std::vector<std::string>& ignore_text,
                                                        bool ignore_secrets) {
  std::vector<TextPattern> patterns;
  for (const std::string& pattern : ignore_text) patterns.push_back(command_line_pattern(pattern));
  return make_from_patterns(patterns, ignore_secrets);
}

std::expected<TextScreen, std::string> TextScreen::make_from_patterns(
    const std::vector<TextPattern>& patterns, bool ignore_secrets) {
  TextScreen screen;
  for (const auto& [pattern, origin] : patterns) {
    auto regex = IcuRegex::compile(pattern);
    if (!regex) {
      return std::unexpected(
          std::format("{} is not a regular expression: {}", origin, regex.error()));
    }
    screen.rules_.push_back({origin, std::move(*regex)});
  }
  if (ignore_secrets) {
    for (const SecretPattern& secret : secret_patterns()) {
      auto regex = IcuRegex::compile(secret.pattern);
      // The built-in patterns are tested: only a missing ICU fails here.
      if (!regex) return std::unexpected("--ignore-secrets cannot be used: " + regex.error());
      screen.rules_.push_back(
          {std::format("--ignore-secrets ({})", secret.name), std::move(*regex)});
    }
  }
  return screen;
}

std::optional<std::string> TextScreen::skip_reason(std::string_view text) const {
  for (const Rule& rule : rules_) {
    const auto found = rule.regex.search(text);
    if (!found) {
      return std::format("skipped a text: {} could not be checked against it ({})",
                         rule.description,
                         found.error() == RegexError::TooCostly ? "the pattern took too long"
                                                                : "the search failed");
    }
    if (*found) return std::format("skipped a text that matches {}", rule.description);
  }
  return std::nullopt;
}

}  // namespace teskpick
