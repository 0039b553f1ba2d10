// --ignore-text-file: the patterns of --ignore-text kept in a file of the user's own
// rather than on the command line, where every user's `ps` shows them, and a pattern that
// spells a secret out would show the secret.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace teskpick {

// A pattern file is a short list typed by hand: anything larger is refused rather than read.
inline constexpr std::size_t kMaxPatternFileBytes = 1024 * 1024;

struct PatternLine {
  std::size_t number = 0;  // from 1, as an editor counts
  std::string pattern;
};

// One pattern a line, taken as it stands but for the line break (LF or CRLF); lines that
// hold nothing but white space, and lines whose first character is '#', are skipped.
std::vector<PatternLine> pattern_lines(std::string_view content);

// The patterns of the file at `path`, which must be a regular file of the user's own that
// neither group nor others may read or write, of at most kMaxPatternFileBytes. Never
// blocks on a FIFO or a device. The error is the one line to show, without the program's
// prefix, naming the file and what to do.
std::expected<std::vector<PatternLine>, std::string> read_pattern_file(const std::string& path);

}  // namespace teskpick
