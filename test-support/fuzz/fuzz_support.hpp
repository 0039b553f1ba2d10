// Shared by the fuzz targets: checks of the properties a reader promises, and the ways
// a target cuts libFuzzer's bytes into the pieces its reader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz_support {

// A broken promise is a finding like a crash: libFuzzer keeps the input that caused it.
[[noreturn]] inline void violated(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
  std::abort();
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces between NUL bytes, as a command line arrives in /proc/PID/cmdline: "a\0b"
// is {"a", "b"}, and the empty input is no argument at all.
inline std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  if (bytes.empty()) return pieces;
  for (;;) {
    const std::size_t end = bytes.find('\0');
    pieces.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    bytes.remove_prefix(end + 1);
  }
}

// Whether any of `args` begins with `prefix`: an option given, in whatever spelling.
inline bool any_starts_with(const std::vector<std::string>& args, std::string_view prefix) {
  for (const auto& arg : args) {
    if (std::string_view(arg).starts_with(prefix)) return true;
  }
  return false;
}

// What comes before the first NUL byte and what after it (empty without one).
inline std::pair<std::string_view, std::string_view> split_once(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  if (end == std::string_view::npos) return {bytes, {}};
  return {bytes.substr(0, end), bytes.substr(end + 1)};
}

}  // namespace fuzz_support

#define FUZZ_CHECK(condition) \
  ((condition) ? void() : fuzz_support::violated(#condition, __FILE__, __LINE__))
