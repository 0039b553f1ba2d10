#include "color.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <format>

namespace tesk {
namespace {

struct Channels {
  unsigned red = 0;
  unsigned green = 0;
  unsigned blue = 0;
};

bool is_char_boundary(std::string_view text, std::size_t index) {
  return index == text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

// Two bytes starting at `begin`; "00" when they run past the end or cut a character.
std::string_view channel_text(std::string_view hex, std::size_t begin) {
  const std::size_t end = begin + 2;
  if (end > hex.size() || !is_char_boundary(hex, begin) || !is_char_boundary(hex, end)) {
    return "00";
  }
  return hex.substr(begin, 2);
}

// Hex digits with an optional leading '+'; anything else reads as 0.
unsigned channel_value(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || error != std::errc{} || stop != end) return 0;
  return value;
}

Channels channels(std::string_view color) {
  const std::size_t hashes = color.find_first_not_of('#');
  const std::string_view hex =
      hashes == std::string_view::npos ? std::string_view{} : color.substr(hashes);
  return {channel_value(channel_text(hex, 0)), channel_value(channel_text(hex, 2)),
          channel_value(channel_text(hex, 4))};
}

float linear(unsigned channel) {
  const float s = static_cast<float>(channel) / 255.0f;
  if (s <= 0.04045f) return s / 12.92f;
  return std::pow((s + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

float relative_luminance(std::string_view color) {
  const Channels c = channels(color);
  // The order of the sum fixes the last bit, which can decide the ink at the threshold.
  return (0.7152f * linear(c.green) + 0.2126f * linear(c.red)) + 0.0722f * linear(c.blue);
}

std::string_view on_color(std::string_view color) {
  return relative_luminance(color) > 0.179f ? "#11111b" : "#f5f5f5";
}

std::string rgba(std::string_view color, float alpha) {
  const Channels c = channels(color);
  // Fixed notation without a precision gives the shortest text that round-trips.
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), alpha, std::chars_format::fixed);
  const std::string_view alpha_text(buffer.data(), result.ptr);
  return std::format("rgba({}, {}, {}, {})", c.red, c.green, c.blue, alpha_text);
}

}  // namespace tesk
