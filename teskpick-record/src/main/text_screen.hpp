// What --ignore-text, --ignore-text-file and --ignore-secrets keep out of the history:
// texts in which one of the patterns is found. The skip line names where the pattern came
// from, never the text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icu_regex.hpp"

namespace teskpick {

// A pattern of the user's and how the lines name it.
struct TextPattern {
  std::string pattern;
  // "--ignore-text 'PATTERN'"; for one read from a file "--ignore-text-file FILE (line N)",
  // which keeps the pattern, maybe a secret spelt out, off standard error and the journal.
  std::string origin;
};

// As --ignore-text gives it.
TextPattern command_line_pattern(std::string pattern);

class TextScreen {
 public:
  // `patterns` in the order given; the error is the one line that names the first bad
  // one, without the program's prefix.
  static std::expected<TextScreen, std::string> make_from_patterns(
      const std::vector<TextPattern>& patterns, bool ignore_secrets);
  // --ignore-text's patterns alone.
  static std::expected<TextScreen, std::string> make(const std::vector<std::string>& ignore_text,
                                                     bool ignore_secrets);

  bool empty() const { return rules_.empty(); }

  // Why `text` is not to be kept, as the skip line after the program's prefix; none when
  // no pattern is found. A search that gives no answer keeps the text out too, for it may
  // be just what the pattern was written for.
  std::optional<std::string> skip_reason(std::string_view text) const;

 private:
  struct Rule {
    std::string description;  // a TextPattern's origin, "--ignore-secrets (a GitHub token)"
    IcuRegex regex;
  };
  std::vector<Rule> rules_;
};

}  // namespace teskpick
