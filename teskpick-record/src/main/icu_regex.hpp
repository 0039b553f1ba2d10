// ICU regular expressions for the recorder's --ignore-text and --ignore-app, with ICU
// loaded only once a pattern is compiled: a copy made without those options never pays
// for loading ICU (and the C++ runtime it pulls in), which would cost more than the rest
// of the recording.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace teskpick {

// Why a search gave no answer.
enum class RegexError {
  TooCostly,  // the search ran past its time, which grows with the text: a pattern that
              // backtracks without end
  Failed,     // anything else ICU reports
};

class IcuRegex {
 public:
  // `pattern` in ICU's syntax, as UTF-8. The error is a short description for the user:
  // ICU's own name of the problem and where it lies, or why ICU could not be loaded.
  static std::expected<IcuRegex, std::string> compile(std::string_view pattern);

  IcuRegex(IcuRegex&&) noexcept;
  IcuRegex& operator=(IcuRegex&&) noexcept;
  ~IcuRegex();

  // Whether the pattern matches anywhere in `text` (UTF-8). Each search may take a time in
  // proportion to the text's length, ample for a pattern linear in it; beyond that it ends
  // with TooCostly.
  std::expected<bool, RegexError> search(std::string_view text) const;
  // Whether it matches the whole of `text`.
  std::expected<bool, RegexError> matches_whole(std::string_view text) const;

 private:
  struct Compiled;
  explicit IcuRegex(std::unique_ptr<Compiled> compiled);
  std::expected<bool, RegexError> run(std::string_view text, bool whole) const;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace teskpick
