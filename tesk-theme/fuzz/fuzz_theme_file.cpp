// The shared theme file, which another program of the family writes, read as the theme
// installation reads it; and the runtime directory it is looked for in. The input is the
// value of XDG_RUNTIME_DIR, a NUL byte, then the file's bytes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "text_file.hpp"
#include "theme_file.hpp"
#include "utf8.hpp"

namespace {

// A private runtime directory, so the file written is never one anything else reads.
std::string& runtime_dir() {
  static std::string path;
  return path;
}

void remove_runtime_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(runtime_dir(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = std::filesystem::temp_directory_path() / "fuzz_theme_file.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  runtime_dir() = pattern;
  std::filesystem::create_directory(runtime_dir() + "/tesk");
  std::atexit(remove_runtime_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [runtime, file_bytes] = fuzz_support::split_once(fuzz_support::bytes_of(data, size));

  // A usable runtime directory is taken as it is; any other value falls back elsewhere.
  ::setenv("XDG_RUNTIME_DIR", std::string(runtime).c_str(), 1);
  const std::string fuzzed_path = tesk::theme_file_path();
  FUZZ_CHECK(fuzzed_path.ends_with("/tesk/theme.css"));
  if (!runtime.empty() && tesk::is_valid_utf8(runtime)) {
    FUZZ_CHECK(tesk::same_path(fuzzed_path, std::string(runtime) + "/tesk/theme.css"));
  }

  ::setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
  const std::string path = tesk::theme_file_path();
  FUZZ_CHECK(path == runtime_dir() + "/tesk/theme.css");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file_bytes.data(), static_cast<std::streamsize>(file_bytes.size()));
    FUZZ_CHECK(out.good());
  }
  // The whole text when it is UTF-8, nothing otherwise.
  const auto text = tesk::read_utf8_file(path);
  if (tesk::is_valid_utf8(file_bytes)) {
    FUZZ_CHECK(text && *text == file_bytes);
  } else {
    FUZZ_CHECK(!text);
  }
  return 0;
}
