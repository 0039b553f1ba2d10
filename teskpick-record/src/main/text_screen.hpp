// What --ignore-text and --ignore-secrets keep out of the history: texts in which one of
// the patterns is found. The skip line names the option and the pattern, never the text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icu_regex.hpp"

namespace teskpick {

class TextScreen {
 public:
  // `ignore_text` in the order given; the error is the one line that names the first bad
  // pattern, without the program's prefix.
  static std::expected<TextScreen, std::string> make(const std::vector<std::string>& ignore_text,
                                                     bool ignore_secrets);

  bool empty() const { return rules_.empty(); }

  // Why `text` is not to be kept, as the skip line after the program's prefix; none when
  // no pattern is found. A search that gives no answer keeps the text out too, for it may
  // be just what the pattern was written for.
  std::optional<std::string> skip_reason(std::string_view text) const;

 private:
  struct Rule {
    std::string description;  // "--ignore-text 'PATTERN'", "--ignore-secrets (a GitHub token)"
    IcuRegex regex;
  };
  std::vector<Rule> rules_;
};

}  // namespace teskpick
