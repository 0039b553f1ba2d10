// What a row shows: the cached thumbnail at the row's picture height in logical pixels,
// drawn from a texture of the device pixels that covers at the output's scale, in the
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

// What the paintable draws when GtkPicture gives it its own size: one texture, and the
// rectangle it covers in logical pixels.
struct Drawn {
  tesk::GObjectPtr<GdkTexture> texture;
  graphene_rect_t bounds{};
};

Drawn drawn(GdkPaintable* paintable) {
  // The render node types are registered when one of them is first asked for; in the
  // program gtk_init does it, and these tests run without a display.
  g_type_ensure(GSK_TYPE_TEXTURE_NODE);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, gdk_paintable_get_intrinsic_width(paintable),
                         gdk_paintable_get_intrinsic_height(paintable));
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  Drawn result;
  if (node != nullptr && gsk_render_node_get_node_type(node) == GSK_TEXTURE_NODE) {
    result.texture = tesk::GObjectPtr<GdkTexture>::ref(gsk_texture_node_get_texture(node));
    gsk_render_node_get_bounds(node, &result.bounds);
  }
  if (node != nullptr) gsk_render_node_unref(node);
  return result;
}

struct SizeCase {
  int width, height;
  double scale;
  int shown_width, shown_height;  // logical pixels
  int texture_width, texture_height;
};

class ShownThumbnailSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ShownThumbnailSize, RowHeightInTheLayoutDevicePixelsInTheTexture) {
  const SizeCase& size = GetParam();
  const auto thumbnail = solid_image(size.width, size.height, false, 0x336699ff);
  const auto shown = shown_thumbnail(thumbnail.get(), size.scale);
  ASSERT_TRUE(shown);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown.get()), size.shown_width);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown.get()), size.shown_height);
  const Drawn texture = drawn(shown.get());
  ASSERT_TRUE(texture.texture);
  EXPECT_EQ(gdk_texture_get_width(texture.texture.get()), size.texture_width);
  EXPECT_EQ(gdk_texture_get_height(texture.texture.get()), size.texture_height);
  EXPECT_EQ(gdk_texture_get_format(texture.texture.get()), GDK_MEMORY_DEFAULT);
  EXPECT_EQ(texture.bounds.size.width, size.shown_width);
  EXPECT_EQ(texture.bounds.size.height, size.shown_height);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShownThumbnailSize,
    testing::Values(SizeCase{128, 72, 1, 85, 48, 85, 48},     // a screenshot's cached thumbnail
                    SizeCase{72, 128, 1, 27, 48, 27, 48},     // portrait
                    SizeCase{128, 128, 1, 48, 48, 48, 48},    // square
                    SizeCase{128, 49, 1, 125, 48, 125, 48},   // just over the height
                    SizeCase{128, 48, 1, 128, 48, 128, 48},   // exactly the height: kept
                    SizeCase{40, 30, 1, 40, 30, 40, 30},      // small images are not enlarged
                    SizeCase{1, 128, 1, 1, 48, 1, 48},        // never narrower than one pixel
                    SizeCase{256, 144, 2, 85, 48, 170, 96},   // "large" at scale 2
                    SizeCase{128, 128, 2, 48, 48, 96, 96},    // "normal" has enough there
                    SizeCase{256, 256, 1.5, 48, 48, 72, 72},  // fractional scales too
                    SizeCase{128, 72, 2, 85, 48, 128, 72},    // all there is, at row size
                    SizeCase{40, 30, 2, 40, 30, 40, 30}));

TEST(ShownThumbnail, KeepsColoursAndTransparency) {
  for (const double scale : {1.0, 2.0}) {
    const auto opaque = shown_thumbnail(solid_image(256, 144, false, 0x336699ff).get(), scale);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(first_pixel(drawn(opaque.get()).texture.get()),
              (std::array<int, 4>{0x33, 0x66, 0x99, 0xff}));

    // Half-transparent pixels go through premultiplication and back: within a step.
    const auto clear = shown_thumbnail(solid_image(256, 144, true, 0x33669980).get(), scale);
    ASSERT_TRUE(clear);
    const auto pixel = first_pixel(drawn(clear.get()).texture.get());
    const std::array<int, 4> expected{0x33, 0x66, 0x99, 0x80};
    for (std::size_t channel = 0; channel < pixel.size(); ++channel) {
      EXPECT_NEAR(pixel[channel], expected[channel], 2) << "channel " << channel;
    }
  }
}

TEST(ShownThumbnail, NoThumbnailGivesNothingToShow) { EXPECT_FALSE(shown_thumbnail(nullptr, 1)); }

}  // namespace
}  // namespace teskpick
