#include "color.hpp"

#include <gtest/gtest.h>

#include <string>

#include "palette.hpp"

namespace tesk {
namespace {

constexpr const char* kDarkInk = "#11111b";
constexpr const char* kLightInk = "#f5f5f5";

TEST(Color, ChannelsAreReadFromTheFirstSixBytesAfterTheHashes) {
  const struct {
    const char* color;
    const char* want;
  } cases[] = {
      {"#0c0c0c", "rgba(12, 12, 12, 1)"},
      {"#ABCDEF", "rgba(171, 205, 239, 1)"},
      {"##ffffff", "rgba(255, 255, 255, 1)"},  // every leading '#' goes
      {"ffffff", "rgba(255, 255, 255, 1)"},
      {"#11223344", "rgba(17, 34, 51, 1)"},  // bytes after the sixth are ignored
      {"#fff", "rgba(255, 0, 0, 1)"},        // green and blue run past the end
      {"#12345", "rgba(18, 52, 0, 1)"},
      {"", "rgba(0, 0, 0, 1)"},
      {"###", "rgba(0, 0, 0, 1)"},
      {"cornflowerblue", "rgba(0, 0, 0, 1)"},
      {"#+a+b+F", "rgba(10, 11, 15, 1)"},  // '+' then a single digit
      {"#-1+++f", "rgba(0, 0, 15, 1)"},    // neither '-' nor a second '+' is a digit
      {"# fff f", "rgba(0, 255, 0, 1)"},
      {"#0xff10", "rgba(0, 255, 16, 1)"},
      {"#é1234", "rgba(0, 18, 52, 1)"},  // é fills the red range: not hex
      {"#aé123", "rgba(0, 0, 35, 1)"},   // red and green cut through é
      {"#€fff", "rgba(0, 0, 255, 1)"},   // € is cut by red and green
      {"#1😀ab", "rgba(0, 0, 0, 1)"},     // the emoji is cut by all three ranges
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rgba(c.color, 1.0f), c.want) << testing::PrintToString(std::string(c.color));
  }
}

TEST(Color, AlphaIsTheShortestTextThatReadsBackWithoutExponent) {
  const struct {
    float alpha;
    const char* want;
  } cases[] = {
      {0.8f, "rgba(234, 182, 114, 0.8)"},        {0.85f, "rgba(234, 182, 114, 0.85)"},
      {1.0f, "rgba(234, 182, 114, 1)"},          {0.0f, "rgba(234, 182, 114, 0)"},
      {0.1f, "rgba(234, 182, 114, 0.1)"},        {0.3f, "rgba(234, 182, 114, 0.3)"},
      {1e-7f, "rgba(234, 182, 114, 0.0000001)"}, {100.0f, "rgba(234, 182, 114, 100)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rgba("#eab672", c.alpha), c.want) << c.alpha;
}

TEST(Color, RelativeLuminance) {
  EXPECT_FLOAT_EQ(relative_luminance("#ffffff"), 1.0f);
  EXPECT_EQ(relative_luminance("#000000"), 0.0f);
  EXPECT_EQ(relative_luminance("#fff"), 0.2126f);  // red alone, green and blue read as 0
  EXPECT_EQ(relative_luminance("#00ff00"), 0.7152f);
  EXPECT_EQ(relative_luminance("#0000ff"), 0.0722f);
  // Below the cut-off the channel is scaled linearly (the power curve would give 2.1e-4).
  EXPECT_NEAR(relative_luminance("#010000"), 6.453e-5f, 1e-8f);
  EXPECT_NEAR(relative_luminance("#808080"), 0.2158605f, 1e-6f);
}

TEST(Color, InkContrastsWithTheBackground) {
  const struct {
    const char* color;
    const char* want;
  } cases[] = {
      {"#ffffff", kDarkInk},   // white
      {"#000000", kLightInk},  // black
      {"##ffffff", kDarkInk},  // every leading '#' goes
      {"#fff", kDarkInk},      // red alone: luminance 0.2126
      {"", kLightInk},         // nothing readable
      {"white", kLightInk},    // a colour name has no readable channels
      {"#ééé", kLightInk},     // nor has a text of multi-byte characters
      {"#757575", kLightInk},  // luminance just below 0.179
      {"#767676", kDarkInk},   // just above
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_color(c.color), c.want) << testing::PrintToString(std::string(c.color));
  }
}

TEST(Color, InksOfTheBuiltInPalette) {
  const Palette p = default_palette();
  EXPECT_EQ(on_color(p.bg), kLightInk);
  EXPECT_EQ(on_color(p.surface), kLightInk);
  EXPECT_EQ(on_color(p.red), kDarkInk);
  EXPECT_EQ(on_color(p.accent), kDarkInk);
  EXPECT_EQ(on_color(p.overlay), kDarkInk);
  EXPECT_EQ(rgba(p.bg, 0.8f), "rgba(12, 12, 12, 0.8)");
  EXPECT_EQ(rgba(p.accent, 0.85f), "rgba(234, 182, 114, 0.85)");
}

}  // namespace
}  // namespace tesk
