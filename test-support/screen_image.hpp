// A screenshot read back for checks: pixel colours and where the panel is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ScreenImage {
 public:
  // None when the file is not a readable image.
  static std::optional<ScreenImage> load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // The smallest box holding every pixel that differs from `background`; none when the
  // whole image is background.
  std::optional<Box> bounds_of_content(Rgb background) const;
  // The smallest box holding every pixel of exactly this colour; none when there is none.
  std::optional<Box> bounds_of(Rgb colour) const;
  // How many pixels have exactly this colour.
  std::size_t count(Rgb colour) const;
  // Pixels whose colour is within `tolerance` (per channel) of `colour`.
  std::size_t count_near(Rgb colour, int tolerance) const;

 private:
  template <typename Keep>
  std::optional<Box> bounds_where(Keep keep) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

}  // namespace testing_support
