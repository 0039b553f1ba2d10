#include "text_file.hpp"

#include <array>
#include <cstdio>
#include <memory>

#include "utf8.hpp"

namespace tesk {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<std::string> read_utf8_file(const std::string& path) {
  const FilePtr file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::nullopt;
  std::string text;
  std::array<char, 16384> buffer;
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    text.append(buffer.data(), got);
  }
  // A directory opens fine and only fails here.
  if (std::ferror(file.get()) != 0 || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace tesk
