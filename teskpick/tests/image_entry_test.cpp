// Image entries in the real picker: what a hostile image costs it, what a deleted image
// leaves behind in the thumbnail cache that other programs share, and FIFOs where files
// should be.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "crafted_images.hpp"
#include "fifo.hpp"
#include "picker_fixture.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_picker::png_row;

class ImageEntryTest : public testing_picker::PickerTest {
 protected:
  std::string cache_home() const { return home_ / "cache"; }

  std::string write_file(const std::string& name, const std::string& bytes) const {
    const std::string path = home_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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

TEST_F(ImageEntryTest, DeleteTakesTheImagesThumbnailsAlong) {
  const std::string shot = write_file("shot.png", testing_support::black_png({64, 48}));
  const std::string other = write_file("other.png", testing_support::black_png({32, 32}));
  seed({png_row(0, shot), png_row(10, other)});
  const std::string shot_thumbnail = testing_support::thumbnail_file(cache_home(), "normal", shot);
  const std::string other_thumbnail =
      testing_support::thumbnail_file(cache_home(), "normal", other);
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  ASSERT_TRUE(testing_support::wait_until([&] {
    return fs::exists(shot_thumbnail) && fs::exists(other_thumbnail);
  })) << "the picker made both thumbnails";
  const auto more =
      testing_support::write_thumbnails(cache_home(), shot, {"large", "fail/teskpick"});

  compositor_.press("Delete");  // the newest, selected at the start
  EXPECT_TRUE(testing_support::wait_until([&] { return !fs::exists(shot); }));
  compositor_.press("Escape");
  const auto result = picker->wait(std::chrono::seconds(10));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);

  EXPECT_FALSE(fs::exists(shot_thumbnail));
  for (const auto& path : more) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(other_thumbnail));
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

}  // namespace
}  // namespace teskpick
