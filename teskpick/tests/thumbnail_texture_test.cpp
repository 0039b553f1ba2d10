// The texture a row shows: the cached thumbnail at the row's picture height, in the
// toolkit's default memory format, with its colours and transparency kept.
#include "thumbnail_texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace teskpick {
namespace {

tesk::GObjectPtr<GdkPixbuf> solid_image(int width, int height, bool alpha, guint32 rgba) {
  auto pixbuf = tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), rgba);
  return pixbuf;
}

// Straight (not premultiplied) RGBA of the texture's top-left pixel.
std::array<int, 4> first_pixel(GdkTexture* texture) {
  const int width = gdk_texture_get_width(texture);
  const int height = gdk_texture_get_height(texture);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  const TextureDownloaderPtr downloader(gdk_texture_downloader_new(texture));
  gdk_texture_downloader_set_format(downloader.get(), GDK_MEMORY_R8G8B8A8);
  gdk_texture_downloader_download_into(downloader.get(), pixels.data(), width * 4);
  return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

struct SizeCase {
  int width, height;
  int shown_width, shown_height;
};

class ShownThumbnailSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ShownThumbnailSize, FitsTheRowHeightKeepingTheAspectAndNeverEnlarges) {
  const SizeCase& size = GetParam();
  const auto thumbnail = solid_image(size.width, size.height, false, 0x336699ff);
  const auto texture = shown_thumbnail(thumbnail.get());
  ASSERT_TRUE(texture);
  EXPECT_EQ(gdk_texture_get_width(texture.get()), size.shown_width);
  EXPECT_EQ(gdk_texture_get_height(texture.get()), size.shown_height);
  EXPECT_EQ(gdk_texture_get_format(texture.get()), GDK_MEMORY_DEFAULT);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShownThumbnailSize,
    testing::Values(SizeCase{128, 72, 85, 48},   // a screenshot's cached thumbnail
                    SizeCase{72, 128, 27, 48},   // portrait
                    SizeCase{128, 128, 48, 48},  // square
                    SizeCase{128, 49, 125, 48},  // just over the height
                    SizeCase{128, 48, 128, 48},  // exactly the height: kept as it is
                    SizeCase{40, 30, 40, 30},    // small images are not enlarged
                    SizeCase{1, 128, 1, 48}));   // never narrower than one pixel

TEST(ShownThumbnail, KeepsColoursAndTransparency) {
  const auto opaque = shown_thumbnail(solid_image(128, 72, false, 0x336699ff).get());
  ASSERT_TRUE(opaque);
  EXPECT_EQ(first_pixel(opaque.get()), (std::array<int, 4>{0x33, 0x66, 0x99, 0xff}));

  // Half-transparent pixels go through premultiplication and back: within a step.
  const auto clear = shown_thumbnail(solid_image(128, 72, true, 0x33669980).get());
  ASSERT_TRUE(clear);
  const auto pixel = first_pixel(clear.get());
  const std::array<int, 4> expected{0x33, 0x66, 0x99, 0x80};
  for (std::size_t channel = 0; channel < pixel.size(); ++channel) {
    EXPECT_NEAR(pixel[channel], expected[channel], 2) << "channel " << channel;
  }
}

TEST(ShownThumbnail, NoThumbnailGivesNoTexture) { EXPECT_FALSE(shown_thumbnail(nullptr)); }

}  // namespace
}  // namespace teskpick
