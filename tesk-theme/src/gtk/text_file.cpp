#include "text_file.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tesk {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The number of bytes of the sequence that `lead` starts and the allowed range of its
// second byte, or a length of 0 for a byte that cannot start one.
struct SequenceShape {
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

SequenceShape sequence_shape(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // overlong below
  if (lead == 0xED) return {3, 0x80, 0x9F};  // surrogates above
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // overlong below
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // past U+10FFFF above
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const SequenceShape shape = sequence_shape(lead);
    if (shape.length == 0 || bytes.size() - i < shape.length) return false;
    for (std::size_t k = 1; k < shape.length; ++k) {
      const auto byte = static_cast<std::uint8_t>(bytes[i + k]);
      const std::uint8_t low = k == 1 ? shape.second_low : 0x80;
      const std::uint8_t high = k == 1 ? shape.second_high : 0xBF;
      if (byte < low || byte > high) return false;
    }
    i += shape.length;
  }
  return true;
}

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
