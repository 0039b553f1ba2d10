// PNG thumbnails made row by row: sizes, the averaging with transparency, every colour
// type and bit depth, interlaced or not, and files that must be refused.
#include "png_scaler.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>

#include "crafted_images.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using namespace std::string_view_literals;
using testing_support::PngShape;
using Rgba = std::array<int, 4>;

// Turns sample functions into PNG bytes, writes them to a temporary file and compares what
// scaled_png makes of that file with values worked out by hand or by formula. Every test goes
// through scaled(), which yields either an RgbaImage or a PngRefusal, and single pixels are read
// back with pixel(). The tables of formats and of bad files run through fixtures derived from this
// one. A Format pairs the samples as stored in the file with the RGBA expected from them, so the
// two formulas must be changed together.
class PngScalerTest : public testing::Test {
 protected:
  std::expected<RgbaImage, PngRefusal> scaled(const std::string& bytes, int box) const {
    const std::string path = dir_ / "image.png";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. A named one could still hold bytes in its buffer when the file is opened for reading
    // below.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT, since ASSERT returns without a value and cannot be used in a method that returns
    // one. The test is marked failed, but scaled_png is still called with the bad descriptor.
    EXPECT_GE(fd, 0);
    auto result = scaled_png(fd, box);
    ::close(fd);
    return result;
  }

  testing_support::TempDir dir_;
};

// Pixels lie row by row, four bytes each, with no padding: in an image 128 wide, (1, 2) starts at
// byte (2 * 128 + 1) * 4 = 1028. Nothing checks the bounds here, so x and y must lie inside the
// image.
Rgba pixel(const RgbaImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.size.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Opaque RGBA8 of one colour.
testing_support::PngSample solid(Rgba colour) {
  // The colour is captured by value, because the returned function outlives the parameter.
  return [colour](std::uint32_t, std::uint32_t, int channel) { return colour[channel]; };
}

TEST_F(PngScalerTest, FitsTheBoxAndKeepsAUniformColour) {
  struct Case {
    PixelSize image;
    int box;
    PixelSize result;
  };
  const Rgba colour{51, 102, 153, 255};
  // The longer side comes down to the box and the other follows in proportion: 1080 * 128 / 1920 =
  // 72, and 20 * 128 / 500 = 5.12 gives 5. For 1000x3 the height would be 0.384, but a side never
  // falls below 1. An image that already fits, such as 40x30, is not enlarged.
  for (const Case& c : {Case{{1920, 1080}, 128, {128, 72}}, Case{{300, 600}, 128, {64, 128}},
                        Case{{40, 30}, 128, {40, 30}}, Case{{500, 20}, 128, {128, 5}},
                        Case{{1000, 3}, 128, {128, 1}}, Case{{1, 1}, 128, {1, 1}},
                        Case{{1920, 1080}, 256, {256, 144}}, Case{{700, 700}, 512, {512, 512}}}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.image.width << "x" << c.image.height << " in " << c.box
                                      << (interlaced ? ", interlaced" : ""));
      const PngShape shape{static_cast<std::uint32_t>(c.image.width),
                           static_cast<std::uint32_t>(c.image.height), 8, 6, interlaced};
      const auto image = scaled(testing_support::png_image(shape, solid(colour)), c.box);
      ASSERT_TRUE(image.has_value());
      EXPECT_EQ(image->size, c.result);
      // Fatal on a mismatch, because the loop below indexes the pixels on the strength of this
      // size.
      ASSERT_EQ(image->pixels.size(),
                static_cast<std::size_t>(c.result.width) * c.result.height * 4);
      for (int y = 0; y < c.result.height; ++y) {
        for (int x = 0; x < c.result.width; ++x) ASSERT_EQ(pixel(*image, x, y), colour);
      }
    }
  }
}

// Stripes three pixels wide brought down by three are one pixel wide, in their own
// colours: nothing of a neighbour leaks in. Two pixels on one (a 2 by 2 area, half of
// each colour) give the halfway colour.
TEST_F(PngScalerTest, EachPixelIsTheAverageOfItsArea) {
  const Rgba red{255, 0, 0, 255};
  const Rgba blue{0, 0, 255, 255};
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const auto checkerboard = [&](int side) {
      // Copies rather than references: side is a parameter of the outer lambda and is gone by the
      // time the encoder asks for samples. With side 3, x = 4 and y = 0 give 1 + 0, which is odd,
      // so blue.
      return [=](std::uint32_t x, std::uint32_t y, int channel) {
        return ((x / side + y / side) % 2 == 0 ? red : blue)[channel];
      };
    };
    // 384 / 128 = 3 and 144 / 48 = 3, so each thumbnail pixel covers exactly one square of the
    // board.
    const auto exact =
        scaled(testing_support::png_image({384, 144, 8, 6, interlaced}, checkerboard(3)), 128);
    ASSERT_TRUE(exact.has_value());
    ASSERT_EQ(exact->size, (PixelSize{128, 48}));
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 128; ++x) {
        ASSERT_EQ(pixel(*exact, x, y), (x + y) % 2 == 0 ? red : blue) << x << "," << y;
      }
    }

    const auto halved =
        scaled(testing_support::png_image({256, 256, 8, 6, interlaced}, checkerboard(1)), 128);
    ASSERT_TRUE(halved.has_value());
    // Two red and two blue pixels average to 510 / 4 = 127.5 in red and in blue, which is expected
    // to round up to 128. The opposite corner is checked as well, to cover the last row and
    // column.
    EXPECT_EQ(pixel(*halved, 0, 0), (Rgba{128, 0, 128, 255}));
    EXPECT_EQ(pixel(*halved, 127, 127), (Rgba{128, 0, 128, 255}));
  }
}

// A transparent pixel's colour counts for nothing, a half-transparent one's for half: an
// edge of a cut-out shape does not darken or tint.
TEST_F(PngScalerTest, AveragesColoursWeightedByOpacity) {
  struct Case {
    Rgba left, right, averaged;
  };
  // In the second case the white pixel weighs 51 and the black one 204, so each colour is 255 * 51
  // / 255 = 51, while alpha is the plain mean, 127.5 rounded to 128. In the third the weights add
  // up to zero, leaving nothing to divide by, and the result is all zeros.
  for (const Case& c : {
           Case{{255, 0, 0, 255}, {0, 0, 255, 0}, {255, 0, 0, 128}},
           Case{{255, 255, 255, 51}, {0, 0, 0, 204}, {51, 51, 51, 128}},
           Case{{10, 20, 30, 0}, {40, 50, 60, 0}, {0, 0, 0, 0}},
           Case{{200, 100, 0, 255}, {0, 100, 200, 255}, {100, 100, 100, 255}},
       }) {
    const auto two_pixels = [&](std::uint32_t x, std::uint32_t, int channel) {
      return (x == 0 ? c.left : c.right)[channel];
    };
    const auto image = scaled(testing_support::png_image({2, 1, 8, 6, false}, two_pixels), 1);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size, (PixelSize{1, 1}));
    EXPECT_EQ(pixel(*image, 0, 0), c.averaged);
  }
}

// Each colour type and bit depth, as 8-bit RGBA: a small image, which keeps its size,
// shows every pixel as the file has it.
struct Format {
  // Need not be unique by itself: the grey and palette entries share a name across depths, and the
  // suite adds the bit depth to tell them apart.
  const char* name;
  PngShape shape;
  // Chunks to go into the file besides the image itself: PLTE for palette images, tRNS for
  // transparency.
  std::vector<std::string> chunks;
  // Gives the value as stored, in the file's own bit depth or as a palette index, not yet widened
  // to eight bits.
  testing_support::PngSample sample;
  std::function<Rgba(std::uint32_t x, std::uint32_t y)> expected;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// Entry i is (i, 255 - i, 3i mod 256), so entry 100 is (100, 155, 44). Red equals the index, which
// makes a wrong lookup easy to read from a failure.
std::string palette(int entries) {
  std::string data;
  for (int i = 0; i < entries; ++i) {
    for (const int value : {i, 255 - i, (i * 3) % 256}) data += static_cast<char>(value);
  }
  return testing_support::png_chunk("PLTE", data);
}

// Repeats the formula of palette() and must stay in step with it. A fully transparent entry is
// expected as four zeros, its colour dropped.
Rgba palette_colour(int index, int alpha) {
  return alpha == 0 ? Rgba{0, 0, 0, 0} : Rgba{index, 255 - index, (index * 3) % 256, alpha};
}

// A sample v becomes v * 255 / top, which is exact because 1, 3, 15 and 255 all divide 255: at
// depth 2, v = 1 gives 85. Seven pixels at a depth below 8 end partway through a byte, so the
// padding at the end of a row is exercised too.
Format grey(int depth) {
  const int top = (1 << depth) - 1;
  return {"grey",
          {7, 5, static_cast<std::uint8_t>(depth), 0, false},
          {},
          [top](std::uint32_t x, std::uint32_t y, int) { return (x + 2 * y) % (top + 1); },
          [top](std::uint32_t x, std::uint32_t y) {
            const int value = static_cast<int>((x + 2 * y) % (top + 1)) * 255 / top;
            return Rgba{value, value, value, 255};
          }};
}

// The sample is an index and is not scaled, unlike a grey value. The sums run up to 6 + 3 * 4 =
// 18, so at depth 4 they wrap around, and 18 becomes entry 2.
Format indexed(int depth) {
  const int entries = 1 << depth;
  return {"palette",
          {7, 5, static_cast<std::uint8_t>(depth), 3, false},
          {palette(entries)},
          [entries](std::uint32_t x, std::uint32_t y, int) { return (x + 3 * y) % entries; },
          [entries](std::uint32_t x, std::uint32_t y) {
            return palette_colour(static_cast<int>((x + 3 * y) % entries), 255);
          }};
}

// Sixteen-bit samples of v * 257: v in eight bits whichever way they are brought down.
int byte_of(std::uint32_t x, std::uint32_t y, int channel) {
  return static_cast<int>((x * 37 + y * 11 + static_cast<std::uint32_t>(channel) * 71) % 256);
}

Format deep(const char* name, std::uint8_t color_type, int depth) {
  // Colour type 0 is grey, 2 RGB, 4 grey with alpha and 6 RGBA. Type 3 must not be passed in: it
  // would count as four channels, and its samples need a palette.
  const int channels = color_type == 0 ? 1 : color_type == 2 ? 3 : color_type == 4 ? 2 : 4;
  const int factor = depth == 16 ? 257 : 1;
  return {name,
          {7, 5, static_cast<std::uint8_t>(depth), color_type, false},
          {},
          [factor](std::uint32_t x, std::uint32_t y, int channel) {
            return byte_of(x, y, channel) * factor;
          },
          [channels](std::uint32_t x, std::uint32_t y) {
            Rgba expected{0, 0, 0, 255};
            if (channels <= 2) {
              expected = {byte_of(x, y, 0), byte_of(x, y, 0), byte_of(x, y, 0), 255};
              if (channels == 2) expected[3] = byte_of(x, y, 1);
            } else {
              for (int channel = 0; channel < channels; ++channel) {
                expected[channel] = byte_of(x, y, channel);
              }
            }
            // Reached with grey and alpha at (5, 0), where alpha is (5 * 37 + 71) % 256 = 0. The
            // grey stored there is 185, yet zeros are expected.
            return expected[3] == 0 ? Rgba{0, 0, 0, 0} : expected;
          }};
}

std::vector<Format> formats() {
  std::vector<Format> all;
  for (const int depth : {1, 2, 4, 8}) all.push_back(grey(depth));
  for (const int depth : {1, 2, 4, 8}) all.push_back(indexed(depth));
  all.push_back(deep("grey16", 0, 16));
  all.push_back(deep("rgb8", 2, 8));
  all.push_back(deep("rgb16", 2, 16));
  all.push_back(deep("grey_alpha8", 4, 8));
  all.push_back(deep("grey_alpha16", 4, 16));
  all.push_back(deep("rgba8", 6, 8));
  all.push_back(deep("rgba16", 6, 16));
  // Transparency from tRNS: a palette's alphas, one grey value, one RGB colour.
  all.push_back({"palette_trns",
                 {7, 5, 4, 3, false},
                 {palette(16), testing_support::png_chunk("tRNS", "\x00\x40\x80\xff\x11"sv)},
                 [](std::uint32_t x, std::uint32_t y, int) { return (x + 3 * y) % 16; },
                 [](std::uint32_t x, std::uint32_t y) {
                   const int index = static_cast<int>((x + 3 * y) % 16);
                   constexpr int kAlphas[] = {0x00, 0x40, 0x80, 0xff, 0x11};
                   // The tRNS chunk holds five alphas for sixteen entries, and those past its end
                   // count as opaque.
                   return palette_colour(index, index < 5 ? kAlphas[index] : 255);
                 }});
  // The transparent grey is 7, written in two bytes even at depth 8, and x + 4 meets it at x = 3.
  // The sv suffix matters: read as a plain C string, the chunk data would end at its leading zero
  // byte.
  all.push_back({"grey_trns",
                 {7, 5, 8, 0, false},
                 {testing_support::png_chunk("tRNS", "\x00\x07"sv)},
                 [](std::uint32_t x, std::uint32_t, int) { return x + 4; },
                 [](std::uint32_t x, std::uint32_t) {
                   const int value = static_cast<int>(x) + 4;
                   return value == 7 ? Rgba{0, 0, 0, 0} : Rgba{value, value, value, 255};
                 }});
  // Pixel x holds (x, x + 1, x + 2), so the transparent colour (1, 2, 3) is met at x = 1 and
  // nowhere else.
  all.push_back({"rgb_trns",
                 {7, 5, 8, 2, false},
                 {testing_support::png_chunk("tRNS", "\x00\x01\x00\x02\x00\x03"sv)},
                 [](std::uint32_t x, std::uint32_t, int channel) { return x + channel; },
                 [](std::uint32_t x, std::uint32_t) {
                   const int value = static_cast<int>(x);
                   return value == 1 ? Rgba{0, 0, 0, 0} : Rgba{value, value + 1, value + 2, 255};
                 }});
  return all;
}

class PngFormatTest : public PngScalerTest, public testing::WithParamInterface<Format> {};

TEST_P(PngFormatTest, EveryPixelComesOutAsEightBitRgba) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    // A copy, since the parameter is const. The interlaced flag in the table is overwritten, so
    // each format is tested both ways.
    PngShape shape = GetParam().shape;
    shape.interlaced = interlaced;
    const auto image =
        scaled(testing_support::png_image(shape, GetParam().sample, GetParam().chunks), 128);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size, (PixelSize{7, 5}));
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 7; ++x) {
        EXPECT_EQ(pixel(*image, static_cast<int>(x), static_cast<int>(y)),
                  GetParam().expected(x, y))
            << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PngFormatTest, testing::ValuesIn(formats()),
                         [](const testing::TestParamInfo<Format>& info) {
                           // GoogleTest needs a distinct name for every case; this gives grey_1,
                           // grey_2 and so on.
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.shape.bit_depth);
                         });

// Interlacing changes the order the pixels come in, not the thumbnail: sizes that leave
// some of Adam7's passes short or empty.
TEST_F(PngScalerTest, InterlacedGivesTheSameThumbnail) {
  // Alpha varies along with the colours, so the weighted sums too must come out the same whatever
  // order the pixels arrive in.
  const auto pattern = [](std::uint32_t x, std::uint32_t y, int channel) {
    return static_cast<int>((x * 7 + y * 13 + static_cast<std::uint32_t>(channel) * 50) % 256);
  };
  for (const PixelSize size :
       {PixelSize{37, 23}, PixelSize{1, 9}, PixelSize{9, 1}, PixelSize{3, 2}, PixelSize{300, 17}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // Box 4 shrinks every size here except 3x2, while box 16 also leaves 1x9 and 9x1 as they are,
    // so both scaled and unscaled output are compared.
    for (const int box : {4, 16}) {
      const auto w = static_cast<std::uint32_t>(size.width);
      const auto h = static_cast<std::uint32_t>(size.height);
      const auto plain = scaled(testing_support::png_image({w, h, 8, 6, false}, pattern), box);
      const auto interlaced = scaled(testing_support::png_image({w, h, 8, 6, true}, pattern), box);
      ASSERT_TRUE(plain.has_value());
      ASSERT_TRUE(interlaced.has_value());
      EXPECT_EQ(interlaced->size, plain->size);
      EXPECT_EQ(interlaced->pixels, plain->pixels);
    }
  }
}

struct BadPng {
  const char* name;
  std::string bytes;
  PngRefusal refusal;
};

void PrintTo(const BadPng& png, std::ostream* out) { *out << png.name; }

// A whole image's bytes with one byte of its image data changed.
std::string with_damaged_data() {
  std::string png =
      testing_support::png_image({64, 64, 8, 6, false}, solid(Rgba{10, 200, 30, 255}));
  // Four bytes of chunk type and six of data are skipped, so the seventh data byte changes. XOR
  // with a non-zero value is certain to alter it, and the file keeps its length.
  png[png.find("IDAT") + 10] ^= 0x55;
  return png;
}

// Yields the same bytes at every call, which the cut-off cases rely on when they take the size
// from a second call. Dropping the last 12 bytes removes exactly the IEND chunk: length, type and
// CRC of four bytes each.
std::string whole_png() {
  return testing_support::png_image(
      {64, 64, 8, 6, true}, [](std::uint32_t x, std::uint32_t y, int) { return (x * y) % 256; });
}

class BadPngTest : public PngScalerTest, public testing::WithParamInterface<BadPng> {};

TEST_P(BadPngTest, IsRefused) {
  const auto image = scaled(GetParam().bytes, 128);
  // Fatal, because error() may not be called on a result that holds an image.
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), GetParam().refusal);
}

// 70000x1 has few pixels and is still too large, so a long side alone is enough for that refusal.
// 16x4000 is within the limits and fails later, for want of rows. The header cut at 30 bytes ends
// inside the CRC of IHDR, after the 8-byte signature, 8 bytes of length and type, and 13 of data.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPngTest,
    testing::Values(
        BadPng{"claims_60000x60000", testing_support::png_claiming(60000, 60000),
               PngRefusal::TooLarge},
        BadPng{"claims_70000x1", testing_support::png_claiming(70000, 1), PngRefusal::TooLarge},
        BadPng{"claims_more_rows_than_it_holds", testing_support::png_claiming(16, 4000),
               PngRefusal::Undecodable},
        BadPng{"cut_off_in_its_header", whole_png().substr(0, 30), PngRefusal::Undecodable},
        BadPng{"cut_off_in_its_image_data", whole_png().substr(0, whole_png().size() - 40),
               PngRefusal::Undecodable},
        BadPng{"cut_off_before_iend", whole_png().substr(0, whole_png().size() - 12),
               PngRefusal::Undecodable},
        BadPng{"damaged_image_data", with_damaged_data(), PngRefusal::Undecodable},
        BadPng{"text_behind_png_magic",
               std::string(testing_support::kPngSignature) + "not a picture at all\n",
               PngRefusal::Undecodable},
        BadPng{"gif", testing_support::gif_claiming(16, 16), PngRefusal::Undecodable},
        BadPng{"empty", "", PngRefusal::Undecodable}),
    [](const testing::TestParamInfo<BadPng>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace teskpick
