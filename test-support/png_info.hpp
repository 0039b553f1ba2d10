// Reads a PNG file's size from its header, for screenshot checks.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace testing_support {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline std::optional<PngSize> png_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[24] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i) {
    if (header[i] != kSignature[i]) return std::nullopt;
  }
  auto be32 = [&](int at) {
    return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
           (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
  };
  return PngSize{be32(16), be32(20)};
}

}  // namespace testing_support
