#include "clip_kind.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "utf8.hpp"

namespace teskpick {
namespace {

std::uint32_t little_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

// "BM" alone starts plenty of words, so the size of the header that follows the file
// header must be one that a bitmap can have as well.
bool is_bitmap(std::string_view bytes) {
  static constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes{12, 40, 52, 56, 64, 108, 124};
  return bytes.size() >= 26 && bytes.starts_with("BM") &&
         std::ranges::contains(kInfoHeaderSizes, little_endian_u32(bytes, 14));
}

// Text a person copies: no control characters apart from the white-space ones. GIF,
// WebP and BMP signatures are ordinary letters ("GIF89a", "RIFF", "BM"), so text that
// begins with them must stay text; real files of those formats always hold binary
// bytes (their little-endian sizes alone bring zero bytes).
bool reads_as_text(std::string_view bytes) {
  return tesk::is_valid_utf8(bytes) && std::ranges::none_of(bytes, [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return (byte < 0x20 && !(byte >= '\t' && byte <= '\r')) || byte == 0x7f;
         });
}

}  // namespace

std::string_view mime_type_of(ClipKind kind) {
  switch (kind) {
    case ClipKind::Text:
      return "text/plain;charset=utf-8";
    case ClipKind::Png:
      return "image/png";
    case ClipKind::Jpeg:
      return "image/jpeg";
    case ClipKind::Gif:
      return "image/gif";
    case ClipKind::Webp:
      return "image/webp";
    case ClipKind::Bmp:
      return "image/bmp";
  }
  return "application/octet-stream";
}

std::optional<ClipKind> image_signature(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return ClipKind::Png;
  if (bytes.starts_with("\xff\xd8\xff"sv)) return ClipKind::Jpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ClipKind::Gif;
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return ClipKind::Webp;
  }
  if (is_bitmap(bytes)) return ClipKind::Bmp;
  return std::nullopt;
}

bool is_blank(std::string_view text) {
  const char* cursor = text.data();
  const char* const end = text.data() + text.size();
  while (cursor < end) {
    if (!g_unichar_isspace(g_utf8_get_char(cursor))) return false;
    cursor = g_utf8_next_char(cursor);
  }
  return true;
}

std::optional<ClipKind> classify_clip(std::string_view bytes) {
  if (!reads_as_text(bytes)) {
    if (auto image = image_signature(bytes)) return image;
  }
  if (!tesk::is_valid_utf8(bytes) || is_blank(bytes)) return std::nullopt;
  return ClipKind::Text;
}

}  // namespace teskpick
