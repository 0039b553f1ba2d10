// Thumbnails through the freedesktop cache that other desktop programs share: where a
// thumbnail lives, when a cached one may be used, and what a fresh one looks like on disk.
#include "thumbnail_cache.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "crafted_images.hpp"
#include "fifo.hpp"
#include "temp_dir.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

tesk::GObjectPtr<GdkPixbuf> solid_image(int width, int height, guint32 rgba) {
  auto pixbuf = tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), rgba);
  return pixbuf;
}

void save_png(GdkPixbuf* pixbuf, const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  std::vector<char*> keys;
  std::vector<char*> values;
  for (const auto& [key, value] : texts) {
    keys.push_back(const_cast<char*>(key.c_str()));
    values.push_back(const_cast<char*>(value.c_str()));
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  ASSERT_TRUE(gdk_pixbuf_savev(pixbuf, path.c_str(), "png", keys.data(), values.data(), nullptr));
}

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

Size size_of(GdkPixbuf* pixbuf) {
  return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

std::string option(GdkPixbuf* pixbuf, const char* key) {
  const char* value = gdk_pixbuf_get_option(pixbuf, key);
  return value ? value : "(none)";
}

mode_t permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> files_below(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator(directory, error)) {
    if (item.is_regular_file()) names.push_back(item.path().string());
  }
  return names;
}

void set_mtime(const std::string& path, long long seconds) {
  const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

class ThumbnailCacheTest : public testing::Test {
 protected:
  testing_support::TempDir dir_;
  // A name with a space: the cache is keyed by the escaped URI, not by the path.
  std::string image_ = dir_ / "my shot.png";
  std::string cache_home_ = dir_ / "cache";
  long long mtime_ = 1700000000;

  std::string uri() const { return "file://" + dir_.str() + "/my%20shot.png"; }
  std::string cache_file(const std::string& folder = "normal") const {
    return testing_support::thumbnail_file(cache_home_, folder, image_);
  }
  std::string failure_file() const { return cache_file("fail/teskpick"); }
  void write_image(int width, int height) {
    save_png(solid_image(width, height, 0x3366ccff).get(), image_);
    set_mtime(image_, mtime_);
  }
  // A thumbnail that no decoder would make from the image: 10 by 10 and red.
  void write_cached(const std::string& mtime) { write_cached_entry("normal", {10, 10}, mtime); }
  // An entry for the image in `folder`, red, of the size given.
  void write_cached_entry(const std::string& folder, Size size, const std::string& mtime) {
    fs::create_directories(fs::path(cache_file(folder)).parent_path());
    save_png(solid_image(size.width, size.height, 0xff0000ff).get(), cache_file(folder),
             {{"tEXt::Thumb::URI", uri()}, {"tEXt::Thumb::MTime", mtime}});
  }
};

TEST_F(ThumbnailCacheTest, SourceIsTheEscapedUriAndModificationTime) {
  write_image(20, 20);
  const auto source = thumbnail_source(image_);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->uri, uri());
  EXPECT_EQ(source->mtime, mtime_);
  EXPECT_FALSE(thumbnail_source("relative/shot.png").has_value());
  EXPECT_FALSE(thumbnail_source(dir_ / "missing.png").has_value());
}

TEST_F(ThumbnailCacheTest, MissingThumbnailIsDecodedAndStoredForOtherPrograms) {
  write_image(1920, 1080);
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));

  ASSERT_EQ(files_below(cache_home_), std::vector<std::string>{cache_file()})
      << "the thumbnail alone, no temporary file left beside it";
  auto stored =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_file().c_str(), nullptr));
  ASSERT_TRUE(stored);
  EXPECT_EQ(size_of(stored.get()), (Size{128, 72}));
  EXPECT_EQ(option(stored.get(), "tEXt::Thumb::URI"), uri());
  EXPECT_EQ(option(stored.get(), "tEXt::Thumb::MTime"), std::to_string(mtime_));
  EXPECT_EQ(permission_bits(cache_file()), 0600u);
  EXPECT_EQ(permission_bits(cache_home_ + "/thumbnails/normal"), 0700u);
  EXPECT_EQ(permission_bits(cache_home_ + "/thumbnails"), 0700u);
}

TEST_F(ThumbnailCacheTest, DecodedSizeFitsTheBoxWithoutEnlarging) {
  struct Case {
    Size image;
    Size thumbnail;
  };
  for (const Case& c :
       {Case{{1920, 1080}, {128, 72}}, Case{{300, 600}, {64, 128}}, Case{{128, 128}, {128, 128}},
        Case{{40, 30}, {40, 30}}, Case{{500, 20}, {128, 5}}}) {
    write_image(c.image.width, c.image.height);
    const auto thumbnail = decode_thumbnail(image_);
    ASSERT_TRUE(thumbnail) << c.image.width << "x" << c.image.height;
    EXPECT_EQ(size_of(thumbnail.get()), c.thumbnail) << c.image.width << "x" << c.image.height;
  }
}

TEST_F(ThumbnailCacheTest, ValidCachedThumbnailIsUsedAsItIs) {
  write_image(1920, 1080);
  write_cached(std::to_string(mtime_));
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{10, 10}));
}

TEST_F(ThumbnailCacheTest, StaleCachedThumbnailIsReplaced) {
  write_image(1920, 1080);
  write_cached(std::to_string(mtime_ - 1));
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));

  auto stored =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_file().c_str(), nullptr));
  ASSERT_TRUE(stored);
  EXPECT_EQ(size_of(stored.get()), (Size{128, 72}));
  EXPECT_EQ(option(stored.get(), "tEXt::Thumb::MTime"), std::to_string(mtime_));
}

TEST_F(ThumbnailCacheTest, CachedThumbnailOfAnotherUriIsNotUsed) {
  write_image(1920, 1080);
  fs::create_directories(fs::path(cache_file()).parent_path());
  save_png(solid_image(10, 10, 0xff0000ff).get(), cache_file(),
           {{"tEXt::Thumb::URI", "file:///elsewhere.png"},
            {"tEXt::Thumb::MTime", std::to_string(mtime_)}});
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));
}

TEST_F(ThumbnailCacheTest, MissingImageGivesNoneAndWritesNothing) {
  EXPECT_FALSE(thumbnail_for(dir_ / "missing.png", cache_home_));
  EXPECT_FALSE(fs::exists(cache_home_ + "/thumbnails")) << "nothing is known of no file";
}

// A FIFO, a folder or a device where the image should be is no image: nothing to show,
// nothing to remember, as for a missing file. A FIFO must not hold the thumbnail worker
// until a writer comes, which may be never.
TEST_F(ThumbnailCacheTest, ImagePathThatIsNoRegularFileCountsAsMissing) {
  const std::string fifo = dir_ / "fifo.png";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  const testing_support::OpenWatch fifo_watch(fifo);
  ASSERT_TRUE(fifo_watch.watching());
  const std::string folder = dir_ / "folder.png";
  fs::create_directory(folder);
  for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
    for (const auto& cache_home : {std::optional(cache_home_), std::optional<std::string>()}) {
      SCOPED_TRACE(path + (cache_home ? " with a cache" : " without a cache"));
      tesk::GObjectPtr<GdkPixbuf> thumbnail;
      EXPECT_TRUE(testing_support::returns_within(
          std::chrono::seconds(5), {fifo}, [&] { thumbnail = thumbnail_for(path, cache_home); }));
      EXPECT_FALSE(thumbnail);
    }
  }
  EXPECT_FALSE(fifo_watch.opened()) << "it is not even opened";
  EXPECT_FALSE(fs::exists(cache_home_ + "/thumbnails")) << "no failure is recorded either";
}

// Another program, or a mistake, may leave a FIFO where a cache entry belongs. It is no
// entry and is never opened, so nothing waits for a writer on it: a fresh thumbnail is
// renamed into place over it, and one in the failure folder is left alone while the
// image decodes.
TEST_F(ThumbnailCacheTest, FifoInTheCacheCountsAsNoEntry) {
  struct Case {
    const char* folder;
    bool replaced;
  };
  for (const Case& c : {Case{"normal", true}, Case{"fail/teskpick", false}}) {
    SCOPED_TRACE(c.folder);
    fs::remove_all(cache_home_);
    write_image(1920, 1080);
    const std::string fifo = cache_file(c.folder);
    fs::create_directories(fs::path(fifo).parent_path());
    ASSERT_TRUE(testing_support::make_fifo(fifo));
    const testing_support::OpenWatch fifo_watch(fifo);
    ASSERT_TRUE(fifo_watch.watching());

    tesk::GObjectPtr<GdkPixbuf> thumbnail;
    EXPECT_TRUE(testing_support::returns_within(
        std::chrono::seconds(5), {fifo}, [&] { thumbnail = thumbnail_for(image_, cache_home_); }));
    EXPECT_FALSE(fifo_watch.opened());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));
    // Checked before reading it: reading a FIFO here would hang the test itself.
    ASSERT_TRUE(fs::is_regular_file(cache_file()));
    auto stored =
        tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_file().c_str(), nullptr));
    ASSERT_TRUE(stored);
    EXPECT_EQ(option(stored.get(), "tEXt::Thumb::MTime"), std::to_string(mtime_));
    EXPECT_EQ(fs::is_fifo(fifo), !c.replaced);
  }
}

// The failure record as the standard has it// The failure record as the standard has it: an image
// with the source's URI and modification time, in the program's own folder below "fail".
void expect_failure_record(const std::string& path, const std::string& uri, long long mtime) {
  auto record = tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  ASSERT_TRUE(record) << path;
  EXPECT_EQ(option(record.get(), "tEXt::Thumb::URI"), uri);
  EXPECT_EQ(option(record.get(), "tEXt::Thumb::MTime"), std::to_string(mtime));
  EXPECT_EQ(permission_bits(path), 0600u);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Each a few hundred bytes at most: claiming far more pixels than the limits allow, or
// not an image that decodes.
struct BadImage {
  const char* name;
  std::string bytes;
};

void PrintTo(const BadImage& image, std::ostream* out) { *out << image.name; }

class BadImageTest : public ThumbnailCacheTest, public testing::WithParamInterface<BadImage> {};

TEST_P(BadImageTest, IsRefusedOnceAndRecordedAsAFailure) {
  std::ofstream(image_, std::ios::binary) << GetParam().bytes;
  set_mtime(image_, mtime_);

  EXPECT_FALSE(thumbnail_for(image_, cache_home_));
  EXPECT_EQ(files_below(cache_home_), std::vector<std::string>{failure_file()});
  expect_failure_record(failure_file(), uri(), mtime_);
  EXPECT_LT(peak_rss_kib(), 64 * 1024) << "KiB at the peak: the image was never decoded";
}

TEST_P(BadImageTest, IsNotDecodedAgainUntilItChanges) {
  std::ofstream(image_, std::ios::binary) << GetParam().bytes;
  set_mtime(image_, mtime_);
  EXPECT_FALSE(thumbnail_for(image_, cache_home_));

  // A good image now, with the same modification time: the record stands, so nothing
  // decodes it.
  write_image(1920, 1080);
  EXPECT_FALSE(thumbnail_for(image_, cache_home_));
  EXPECT_FALSE(fs::exists(cache_file()));

  set_mtime(image_, mtime_ + 1);
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));
  EXPECT_TRUE(fs::exists(cache_file()));
}

INSTANTIATE_TEST_SUITE_P(
    Images, BadImageTest,
    testing::Values(
        BadImage{"png_of_60000x60000", testing_support::png_claiming(60000, 60000)},
        BadImage{"png_of_70000x1", testing_support::png_claiming(70000, 1)},
        BadImage{"gif_of_20000x20000", testing_support::gif_claiming(20000, 20000)},
        BadImage{"bmp_of_20000x20000", testing_support::bmp_claiming(20000, 20000, 1000)},
        BadImage{"png_cut_off_in_its_header", testing_support::black_png({64, 64}).substr(0, 30)},
        BadImage{"text_behind_png_magic",
                 std::string(testing_support::kPngSignature) + "not a picture at all\n"},
        BadImage{"text", "not an image at all"}),
    [](const testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

// An image that does not decode is recorded over a FIFO in the failure record's place,
// the same way a fresh thumbnail replaces one.
TEST_F(ThumbnailCacheTest, FailureIsRecordedOverAFifo) {
  std::ofstream(image_, std::ios::binary) << "not an image at all";
  set_mtime(image_, mtime_);
  fs::create_directories(fs::path(failure_file()).parent_path());
  ASSERT_TRUE(testing_support::make_fifo(failure_file()));
  const testing_support::OpenWatch fifo_watch(failure_file());
  ASSERT_TRUE(fifo_watch.watching());

  tesk::GObjectPtr<GdkPixbuf> thumbnail;
  EXPECT_TRUE(testing_support::returns_within(std::chrono::seconds(5), {failure_file()}, [&] {
    thumbnail = thumbnail_for(image_, cache_home_);
  }));
  EXPECT_FALSE(fifo_watch.opened());
  EXPECT_FALSE(thumbnail);
  ASSERT_TRUE(fs::is_regular_file(failure_file()));
  expect_failure_record(failure_file(), uri(), mtime_);
}

// The cache is shared: what another program left there is read within the limits too.
TEST_F(ThumbnailCacheTest, AHugeCachedEntryIsNotDecodedEither) {
  write_image(1920, 1080);
  fs::create_directories(fs::path(cache_file()).parent_path());
  std::ofstream(cache_file(), std::ios::binary) << testing_support::gif_claiming(20000, 20000);
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72})) << "decoded from the image instead";
  EXPECT_LT(peak_rss_kib(), 64 * 1024);
}

TEST_F(ThumbnailCacheTest, CacheThatCannotBeWrittenStillGivesTheThumbnail) {
  write_image(1920, 1080);
  std::ofstream(cache_home_) << "a file where the cache folder should be";
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));

  const auto uncached = thumbnail_for(image_, std::nullopt);
  ASSERT_TRUE(uncached);
  EXPECT_EQ(size_of(uncached.get()), (Size{128, 72}));
}

// A cache folder that other users may write in gets no thumbnail of a clipboard image:
// they could have it written into a file of their own. The thumbnail is made all the same.
TEST_F(ThumbnailCacheTest, ACacheFolderOthersMayWriteInIsNotWrittenTo) {
  write_image(1920, 1080);
  const std::string normal = cache_home_ + "/thumbnails/normal";
  const std::string failures = cache_home_ + "/thumbnails/fail/teskpick";
  for (const auto& folder : {normal, failures}) {
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  }
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 72}));
  std::ofstream(dir_ / "bad.png") << "not an image";
  EXPECT_FALSE(thumbnail_for(dir_ / "bad.png", cache_home_));
  EXPECT_EQ(files_below(cache_home_), std::vector<std::string>{}) << "nothing stored";
}

// On an output scaled above 1, a row's picture covers more device pixels than "normal"
// may hold: the thumbnail comes from "large" or "x-large" then, decoded once and stored
// there as well as in "normal", for other programs and for outputs at scale 1.
TEST_F(ThumbnailCacheTest, ScaledOutputsGetTheCacheSizeWithTheirPixels) {
  struct Case {
    double scale;
    Size thumbnail;
    std::vector<std::string> folders;
  };
  for (const Case& c :
       {Case{1, {128, 72}, {"normal"}}, Case{1.5, {128, 72}, {"normal"}},
        Case{2, {256, 144}, {"large", "normal"}}, Case{4, {512, 288}, {"normal", "x-large"}}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    fs::remove_all(cache_home_);
    write_image(1920, 1080);
    const auto thumbnail = thumbnail_for(image_, cache_home_, c.scale);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(size_of(thumbnail.get()), c.thumbnail);

    std::vector<std::string> expected;
    for (const auto& folder : c.folders) expected.push_back(cache_file(folder));
    auto stored_files = files_below(cache_home_);
    std::sort(stored_files.begin(), stored_files.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(stored_files, expected) << "no temporary file left beside them";
    for (const auto& path : stored_files) {
      auto stored =
          tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
      ASSERT_TRUE(stored) << path;
      EXPECT_EQ(option(stored.get(), "tEXt::Thumb::URI"), uri());
      EXPECT_EQ(option(stored.get(), "tEXt::Thumb::MTime"), std::to_string(mtime_));
      EXPECT_EQ(permission_bits(path), 0600u);
    }
    auto normal =
        tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_file().c_str(), nullptr));
    ASSERT_TRUE(normal);
    EXPECT_EQ(size_of(normal.get()), (Size{128, 72}));
  }
}

// With "normal" cached, the larger entry is read when valid, and made (from the image)
// and stored when missing or stale; "normal" stays as it is.
TEST_F(ThumbnailCacheTest, LargerEntryIsReadOrMadeBesideACachedNormalOne) {
  struct Case {
    const char* name;
    std::optional<long long> large_mtime;  // none: no entry
    Size thumbnail;
  };
  for (const Case& c : {Case{"valid", mtime_, {200, 100}}, Case{"stale", mtime_ - 1, {256, 144}},
                        Case{"missing", std::nullopt, {256, 144}}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache_home_);
    write_image(1920, 1080);
    write_cached_entry("normal", {128, 72}, std::to_string(mtime_));
    if (c.large_mtime) write_cached_entry("large", {200, 100}, std::to_string(*c.large_mtime));

    const auto thumbnail = thumbnail_for(image_, cache_home_, 2);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(size_of(thumbnail.get()), c.thumbnail);
    auto large = tesk::GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_file(cache_file("large").c_str(), nullptr));
    ASSERT_TRUE(large);
    EXPECT_EQ(size_of(large.get()), c.thumbnail);
    EXPECT_EQ(option(large.get(), "tEXt::Thumb::MTime"), std::to_string(mtime_));
    auto normal =
        tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_file().c_str(), nullptr));
    ASSERT_TRUE(normal);
    EXPECT_EQ(gdk_pixbuf_get_pixels(normal.get())[1], 0) << "still the red one written above";
  }
}

// "normal" holding the whole image has every pixel there is, at any scale.
TEST_F(ThumbnailCacheTest, SmallImagesNeedNoLargerEntry) {
  write_image(40, 30);
  const auto thumbnail = thumbnail_for(image_, cache_home_, 3);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{40, 30}));
  EXPECT_EQ(files_below(cache_home_), std::vector<std::string>{cache_file()});
}

// A valid PNG at the limits: decoded whole it would take 400 MB. Row by row it takes a
// few rows and the thumbnail.
TEST_F(ThumbnailCacheTest, ThumbnailOfAHugePngCostsMemoryByItsWidthNotItsArea) {
  std::ofstream(image_, std::ios::binary) << testing_support::png_image(
      {10000, 10000, 8, 6, false}, [](std::uint32_t x, std::uint32_t y, int channel) {
        return (x / 100 + y / 100 + channel) % 2 * 255;
      });
  set_mtime(image_, mtime_);
  const auto thumbnail = thumbnail_for(image_, cache_home_);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(size_of(thumbnail.get()), (Size{128, 128}));
  EXPECT_TRUE(fs::exists(cache_file()));
  EXPECT_LT(peak_rss_kib(), 64 * 1024) << "KiB at the peak";
}

}  // namespace
}  // namespace teskpick
