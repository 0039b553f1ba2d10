// Image entries in the real picker: what a hostile or a huge image costs it, what a
// deleted image leaves behind in the thumbnail cache that other programs share, FIFOs
// where files should be, and thumbnails on outputs scaled above 1.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "crafted_images.hpp"
#include "fifo.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_picker::checkerboard_png;
using testing_picker::checkerboard_share;
using testing_picker::kRed;
using testing_picker::png_row;
using testing_support::Rgb;
using testing_support::ScreenImage;

class ImageEntryTest : public testing_picker::PickerTest {
 protected:
  std::string cache_home() const { return home_ / "cache"; }

  std::string write_file(const std::string& name, const std::string& bytes) const {
    const std::string path = home_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::optional<ScreenImage> screen(const std::string& name) const {
    const std::string path = home_ / name;
    if (compositor_.screenshot(path).exit_code != 0) return std::nullopt;
    return ScreenImage::load(path);
  }

  // Waits until the screen shows the checkerboard's thumbnail drawn pixel for pixel: its
  // 128 by 48 logical pixels as 256 by 96 device pixels on an output scaled by 2.
  bool sharp_checkerboard_shown() const {
    return testing_support::wait_until(
        [&] {
          const auto shot = screen("sharp.png");
          return shot && checkerboard_share(*shot, 256, 96) > 0.99;
        },
        std::chrono::seconds(10));
  }

  // Opens the picker, waits until `settled` exists (the thumbnail worker is done with the
  // image) and a moment more, closes it with Escape; the picker's peak memory in KiB.
  long peak_kib_of_one_open(const std::string& settled) const {
    auto picker = open_picker();
    EXPECT_TRUE(testing_support::wait_until([&] { return fs::exists(settled); })) << settled;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    compositor_.press("Escape");
    const auto result = picker->wait(std::chrono::seconds(10));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
    return result.peak_rss_kib;
  }
};

TEST_F(ImageEntryTest, AHugeClaimCostsNoMoreThanAScreenshotOnEveryOpen) {
  const std::string screenshot =
      write_file("screenshot.png", testing_support::black_png({1920, 1080}));
  seed({png_row(0, screenshot)});
  const long screenshot_kib =
      peak_kib_of_one_open(testing_support::thumbnail_file(cache_home(), "normal", screenshot));

  // 60000x60000 pixels would take 13 GiB decoded.
  fs::remove(history_db());
  const std::string huge = write_file("huge.png", testing_support::png_claiming(60000, 60000));
  seed({png_row(0, huge)});
  const std::string failure = testing_support::thumbnail_file(cache_home(), "fail/teskpick", huge);
  const long first_kib = peak_kib_of_one_open(failure);
  ASSERT_TRUE(fs::exists(failure));
  const auto recorded_at = fs::last_write_time(failure);
  const long next_kib = peak_kib_of_one_open(failure);

  // Rendering varies a little from run to run; a decode would cost gigabytes.
  constexpr long kMarginKib = 32 * 1024;
  EXPECT_LT(first_kib, screenshot_kib + kMarginKib) << "the screenshot took " << screenshot_kib;
  EXPECT_LT(next_kib, screenshot_kib + kMarginKib) << "the screenshot took " << screenshot_kib;
  EXPECT_EQ(fs::last_write_time(failure), recorded_at) << "the record is read, not made again";
  EXPECT_FALSE(fs::exists(testing_support::thumbnail_file(cache_home(), "normal", huge)));
}

// Delete takes the recorder's own image along, with its thumbnails in the cache that
// other programs share. A row naming a file elsewhere (the user's own picture) goes,
// and the file stays, thumbnails and all.
TEST_F(ImageEntryTest, DeleteTakesTheRecordersImagesWithTheirThumbnailsAndNoOtherFile) {
  const fs::path images = home_ / "data/teskpick/images";
  fs::create_directories(images);
  const std::string photo = write_file("photo.png", testing_support::black_png({32, 32}));
  const std::string shot = images / "shot.png";
  std::ofstream(shot, std::ios::binary) << testing_support::black_png({64, 48});
  seed({png_row(0, photo), png_row(10, shot)});
  const std::string photo_thumbnail =
      testing_support::thumbnail_file(cache_home(), "normal", photo);
  const std::string shot_thumbnail = testing_support::thumbnail_file(cache_home(), "normal", shot);
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  ASSERT_TRUE(testing_support::wait_until([&] {
    return fs::exists(photo_thumbnail) && fs::exists(shot_thumbnail);
  })) << "the picker made both thumbnails";
  auto photo_thumbnails =
      testing_support::write_thumbnails(cache_home(), photo, {"large", "fail/teskpick"});
  photo_thumbnails.push_back(photo_thumbnail);
  const auto more =
      testing_support::write_thumbnails(cache_home(), shot, {"large", "fail/teskpick"});

  compositor_.press("Delete");  // the photo, the newest, selected at the start
  compositor_.press("Delete");  // the shot, selected in its place
  EXPECT_TRUE(testing_support::wait_until([&] { return !fs::exists(shot); }));
  compositor_.press("Escape");
  const auto result = picker->wait(std::chrono::seconds(10));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);

  EXPECT_EQ(count_rows(), 0);
  EXPECT_FALSE(fs::exists(shot_thumbnail));
  for (const auto& path : more) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(photo)) << "the user's own picture stays";
  for (const auto& path : photo_thumbnails) EXPECT_TRUE(fs::exists(path)) << path;
}

// A FIFO named by a row, or lying in the cache where an earlier row's thumbnail belongs,
// is no image. Thumbnails come one at a time in list order, so waiting on either FIFO
// would leave every later row without its picture; Return on the FIFO row copies nothing
// and closes the picker, as for a missing image.
TEST_F(ImageEntryTest, FifosNeitherStopTheThumbnailsNorTheCopy) {
  const std::string fifo_image = home_ / "fifo.png";
  ASSERT_TRUE(testing_support::make_fifo(fifo_image));
  const std::string earlier = write_file("earlier.png", testing_support::black_png({64, 48}));
  const std::string cache_fifo = testing_support::thumbnail_file(cache_home(), "normal", earlier);
  fs::create_directories(fs::path(cache_fifo).parent_path());
  ASSERT_TRUE(testing_support::make_fifo(cache_fifo));
  const std::string shot = write_file("shot.png", testing_support::black_png({32, 32}));
  seed({png_row(0, fifo_image), png_row(10, earlier), png_row(20, shot)});

  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  const std::string shot_thumbnail = testing_support::thumbnail_file(cache_home(), "normal", shot);
  EXPECT_TRUE(testing_support::wait_until([&] { return fs::exists(shot_thumbnail); }))
      << "the worker went past both FIFOs to the last row";
  EXPECT_TRUE(fs::is_regular_file(cache_fifo)) << "the fresh thumbnail took the FIFO's place";

  compositor_.press("Return");  // on the FIFO row, the newest, selected at the start
  EXPECT_EQ(exit_status(*picker), 0);
}

// A valid PNG of 100 megapixels, the most the limits let through (compressed, a few
// hundred kilobytes): decoded row by row into its thumbnail, it costs the picker about
// what opening an empty history does, not the 400 MB of its pixels.
TEST_F(ImageEntryTest, AHugePngCostsAboutWhatAnEmptyHistoryDoes) {
  seed({});
  const long empty_kib = peak_kib_of_one_open(history_db());

  fs::remove(history_db());
  const std::string huge = write_file(
      "huge.png", testing_support::png_image({10000, 10000, 8, 2, false},
                                             [](std::uint32_t x, std::uint32_t y, int channel) {
                                               return (x / 500 + y / 500 + channel) % 2 * 255;
                                             }));
  seed({png_row(0, huge)});
  const std::string thumbnail = testing_support::thumbnail_file(cache_home(), "normal", huge);
  const long huge_kib = peak_kib_of_one_open(thumbnail);
  ASSERT_TRUE(fs::exists(thumbnail));
  RecordProperty("empty_history_peak_kib", std::to_string(empty_kib));
  RecordProperty("huge_png_peak_kib", std::to_string(huge_kib));

  constexpr long kMarginKib = 32 * 1024;
  EXPECT_LT(huge_kib, empty_kib + kMarginKib)
      << "KiB at the peak; an empty history took " << empty_kib;
}

// On an output scaled by 2 a thumbnail's 48 logical pixels are 96 device pixels, drawn
// from a thumbnail of that many: the checkerboard of single pixels stays a checkerboard,
// where a 48-pixel thumbnail stretched to 96 would be a purple blur.
TEST_F(ImageEntryTest, ThumbnailsAreSharpOnAnOutputScaledByTwo) {
  ASSERT_EQ(compositor_.set_output_scale(2).exit_code, 0);
  const std::string image = write_file("checkerboard.png", checkerboard_png());
  seed({png_row(0, image)});
  auto picker = open_picker();
  EXPECT_TRUE(sharp_checkerboard_shown()) << "see " << (home_ / "sharp.png");
  const auto shot = screen("sharp.png");
  ASSERT_TRUE(shot.has_value());
  const auto red = shot->bounds_of(kRed);
  ASSERT_TRUE(red.has_value());
  EXPECT_EQ(red->width, 256) << "the picture's 128 logical pixels, as at scale 1";
  EXPECT_EQ(red->height, 96) << "the row's 48 logical pixels, as at scale 1";
  EXPECT_TRUE(fs::exists(testing_support::thumbnail_file(cache_home(), "large", image)));

  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*picker), 0);
}

// The output's scale changes while the picker is open: the thumbnails are made again for
// the new scale, not stretched.
TEST_F(ImageEntryTest, AScaleChangeWhileOpenRedrawsTheThumbnails) {
  const std::string image = write_file("checkerboard.png", checkerboard_png());
  seed({png_row(0, image)});
  auto picker = open_picker();
  // At scale 1 the "normal" thumbnail is shown as it is: 128 by 48 pixels of purple.
  ASSERT_TRUE(testing_support::wait_until([&] {
    const auto shot = screen("scale1.png");
    return shot && shot->count_near(Rgb{128, 0, 128}, 2) == 128 * 48;
  })) << "see "
      << (home_ / "scale1.png");

  ASSERT_EQ(compositor_.set_output_scale(2).exit_code, 0);
  EXPECT_TRUE(sharp_checkerboard_shown()) << "see " << (home_ / "sharp.png");

  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*picker), 0);
}

}  // namespace
}  // namespace teskpick
