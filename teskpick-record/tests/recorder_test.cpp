// The recording rules: what becomes a row, what becomes a file, what moves, what goes.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "clip_kind.hpp"
#include "content_hash.hpp"
#include "crafted_images.hpp"
#include "entry_format.hpp"
#include "history_store.hpp"
#include "image_bytes.hpp"
#include "image_conversion.hpp"
#include "image_file.hpp"
#include "private_place.hpp"
#include "recorder.hpp"
#include "recorder_fixture.hpp"
#include "scoped_umask.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using testing_record::HeldHistoryLock;
using testing_record::RecorderTest;

constexpr std::int64_t kNow = 1'700'000'000;
const std::string kConverter = TESKPICK_RECORD_CONVERT_BINARY;

unsigned permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// How a capture lands: as text, as an image file holding the bytes as copied (PNG), as
// a PNG converted from another format, or not at all: skipped, or refused with a reason.
enum class Lands { AsText, AsCopied, AsPng, Skipped, Refused };

struct Capture {
  const char* name;
  std::string bytes;
  Lands lands;
};

void PrintTo(const Capture& capture, std::ostream* out) { *out << capture.name; }

class RecordCapture : public RecorderTest, public testing::WithParamInterface<Capture> {};

TEST_P(RecordCapture, LandsAsItsRowAndFile) {
  const auto& [name, bytes, lands] = GetParam();
  auto outcome = record_clipboard(bytes, {kNow, 750, kConverter});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;

  if (lands == Lands::Skipped || lands == Lands::Refused) {
    EXPECT_EQ(outcome->kind, RecordOutcome::Skipped);
    if (lands == Lands::Refused) {
      EXPECT_NE(outcome->skip_reason, "");
    }
    EXPECT_FALSE(std::filesystem::exists(data_home())) << "nothing is written at all";
    return;
  }
  EXPECT_EQ(outcome->kind, RecordOutcome::Recorded);
  EXPECT_EQ(outcome->skip_reason, "");
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  const auto& row = stored.front();
  EXPECT_EQ(row.timestamp, kNow);
  if (lands == Lands::AsText) {
    EXPECT_EQ(row.content_hash, content_hash(bytes));
    EXPECT_EQ(row.mime_type, "text/plain;charset=utf-8");
    EXPECT_EQ(row.content, bytes) << "the exact bytes, white space and all";
    EXPECT_EQ(row.image_path, std::nullopt);
    EXPECT_TRUE(image_files().empty());
    return;
  }
  // The one image type the picker puts back.
  EXPECT_EQ(row.mime_type, "image/png");
  const std::string file_name = row.content_hash + ".png";
  EXPECT_EQ(row.content, std::nullopt);
  EXPECT_EQ(row.image_path, images() + "/" + file_name);
  EXPECT_TRUE(std::filesystem::path(row.image_path.value_or("")).is_absolute());
  const std::string file = read_file(images() + "/" + file_name);
  EXPECT_EQ(row.content_hash, content_hash(file)) << "the bytes as stored";
  if (lands == Lands::AsCopied) {
    EXPECT_EQ(file, bytes);
  } else {
    EXPECT_EQ(image_signature(file), ClipKind::Png);
    EXPECT_EQ(testing_record::decoded_size(file),
              (testing_record::PixelSize{testing_record::kWidth, testing_record::kHeight}));
  }
  EXPECT_EQ(image_files(), std::vector<std::string>{file_name}) << "no temporary file is left";
  EXPECT_EQ(permission_bits(images()), 0700u);
  EXPECT_EQ(permission_bits(images() + "/" + file_name), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, RecordCapture,
    testing::Values(
        Capture{"text", "hello", Lands::AsText},
        Capture{"padded_text", "  two\r\nlines\t\n", Lands::AsText},
        Capture{"png", testing_record::kPng, Lands::AsCopied},
        Capture{"interlaced_png_of_16_bits", testing_support::black_png({300, 200, 16, 6, true}),
                Lands::AsCopied},
        Capture{"grey_png_of_1_bit", testing_support::black_png({13, 7, 1, 0, false}),
                Lands::AsCopied},
        Capture{"png_of_60000x60000", testing_support::png_claiming(60000, 60000), Lands::Refused},
        Capture{"cut_off_png", testing_record::kPng.substr(0, 50), Lands::Refused},
        Capture{"jpeg", testing_record::kJpeg, Lands::AsPng},
        Capture{"gif", testing_record::kGif, Lands::AsPng},
        // Without a WebP loader (gdk-pixbuf has none of its own) a WebP cannot be kept.
        Capture{"webp", testing_record::kWebp,
                testing_record::pixbuf_reads("image/webp") ? Lands::AsPng : Lands::Refused},
        Capture{"bmp", testing_record::kBmp, Lands::AsPng},
        Capture{"cut_off_jpeg", testing_record::kJpeg.substr(0, testing_record::kJpeg.size() / 2),
                Lands::Refused},
        Capture{"gif_of_20000x20000", testing_support::gif_claiming(20000, 20000), Lands::Refused},
        Capture{"empty", "", Lands::Skipped},
        Capture{"white_space_only", " \t\n\u3000\u00a0", Lands::Skipped},
        Capture{"invalid_bytes", "\xff\x00\xfe binary"s, Lands::Refused},
        Capture{"latin1_text", "caf\xe9", Lands::Refused}),
    [](const testing::TestParamInfo<Capture>& info) { return std::string(info.param.name); });

// Beyond its limit a text is skipped, with its size; at the limit it is kept.
TEST_F(RecorderTest, TextBeyondItsLimitIsSkippedWithItsSize) {
  const RecordSettings settings{kNow, 750, kConverter, 10};
  auto beyond = record_clipboard("eleven byte", settings);
  ASSERT_TRUE(beyond.has_value()) << beyond.error().message;
  EXPECT_EQ(beyond->kind, RecordOutcome::Skipped);
  EXPECT_EQ(beyond->skip_reason, "skipped a text of 11 bytes: more than 10 (--max-text-bytes)");
  EXPECT_FALSE(std::filesystem::exists(data_home()));

  // Images have limits of their own.
  for (const std::string& kept : {"ten bytes!"s, testing_record::kPng}) {
    auto recorded = record_clipboard(kept, settings);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    EXPECT_EQ(recorded->kind, RecordOutcome::Recorded) << recorded->skip_reason;
  }
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(RecorderTest, ARecordedContentMovesToTheTopInsteadOfAddingARow) {
  ASSERT_TRUE(record_clipboard("first", {100, 750, kConverter}));
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {101, 750, kConverter}));
  ASSERT_TRUE(record_clipboard(testing_record::kJpeg, {102, 750, kConverter}));
  ASSERT_TRUE(record_clipboard("second", {103, 750, kConverter}));
  ASSERT_TRUE(record_clipboard("first", {104, 750, kConverter}));
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {105, 750, kConverter}));

  auto stored = rows();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0].timestamp, 105);
  EXPECT_EQ(read_file(stored[0].image_path.value_or("")), testing_record::kPng);
  EXPECT_EQ(stored[1].content, "first");
  EXPECT_EQ(stored[1].timestamp, 104);
  EXPECT_EQ(stored[2].content, "second");

  // The JPEG, kept as a PNG, is found again when it is copied once more and when the
  // picker puts that PNG back on the clipboard.
  const auto jpeg_row = stored[3];
  ASSERT_EQ(jpeg_row.timestamp, 102);
  const auto is_jpeg_row = [&](const testing_record::StoredRow& row) {
    return row.content_hash == jpeg_row.content_hash && row.image_path == jpeg_row.image_path;
  };
  ASSERT_TRUE(record_clipboard(testing_record::kJpeg, {106, 750, kConverter}));
  stored = rows();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_TRUE(is_jpeg_row(stored[0]));
  EXPECT_EQ(stored[0].timestamp, 106);
  ASSERT_TRUE(record_clipboard("second", {107, 750, kConverter}));
  ASSERT_TRUE(
      record_clipboard(read_file(jpeg_row.image_path.value_or("")), {108, 750, kConverter}));
  stored = rows();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_TRUE(is_jpeg_row(stored[0]));
  EXPECT_EQ(stored[0].timestamp, 108);
  EXPECT_EQ(image_files().size(), 2u);
}

TEST_F(RecorderTest, TheLimitDropsTheOldestRowsAndTheirImageFiles) {
  constexpr std::int64_t kLimit = 3;
  std::int64_t now = 100;
  for (const std::string& bytes : {testing_record::kGif, "older text"s, testing_record::kPng,
                                   "newer text"s, testing_record::kJpeg}) {
    auto outcome = record_clipboard(bytes, {now++, kLimit, kConverter});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  }
  // Each row's text, or its image's file name.
  auto listed = [this] {
    std::vector<std::string> seen;
    for (const auto& row : rows()) {
      seen.push_back(row.content.value_or(
          std::filesystem::path(row.image_path.value_or("")).filename().string()));
    }
    return seen;
  };
  const std::string jpeg_file =
      content_hash(convert_to_png(testing_record::kJpeg, "image/jpeg").value_or("")) + ".png";
  const std::string png_file = content_hash(testing_record::kPng) + ".png";
  EXPECT_EQ(listed(), (std::vector<std::string>{jpeg_file, "newer text", png_file}));
  EXPECT_EQ(image_files(), (std::vector<std::string>{std::min(jpeg_file, png_file),
                                                     std::max(jpeg_file, png_file)}))
      << "the GIF's file went with its row";

  // A dropped content comes back as a new row; the PNG's file goes now.
  ASSERT_TRUE(record_clipboard("older text", {now++, kLimit, kConverter}));
  EXPECT_EQ(listed(), (std::vector<std::string>{"older text", jpeg_file, "newer text"}));
  EXPECT_EQ(image_files(), std::vector<std::string>{jpeg_file});
}

TEST_F(RecorderTest, AFailedRecordLeavesNoNewRowOrFile) {
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {100, 750, kConverter}));
  const std::string png = images() + "/" + content_hash(testing_record::kPng) + ".png";
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON history "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

  auto again = record_clipboard(testing_record::kPng, {200, 750, kConverter});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message,
            "cannot record the clipboard in " + data_home() + "/teskpick/history.db: refused");
  EXPECT_FALSE(again.error().history_busy);
  EXPECT_EQ(read_file(png), testing_record::kPng) << "the recorded row still names this file";

  auto jpeg = record_clipboard(testing_record::kJpeg, {300, 750, kConverter});
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(image_files(), std::vector<std::string>{content_hash(testing_record::kPng) + ".png"})
      << "the new image's file went again";
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].timestamp, 100);
}

// The formats come with the row, in one transaction: those that stand for the bytes as
// copied keep no data of their own, unless the row holds a conversion of them.
TEST_F(RecorderTest, KeepsTheOtherFormatsWithTheRow) {
  const std::vector<EntryFormat> text_formats{
      {{"text/plain;charset=utf-8", "UTF8_STRING"}, std::nullopt},
      {{"text/html"}, "<b>hello</b>"},
  };
  const std::vector<EntryFormat> jpeg_formats{
      {{"image/jpeg"}, std::nullopt},
      {{"text/uri-list"}, "file:///photo.jpg\r\n"},
  };
  struct Case {
    std::string bytes;
    std::vector<EntryFormat> formats;
    std::vector<EntryFormat> stored;
  };
  const Case cases[] = {
      {"hello", text_formats, text_formats},
      {testing_record::kPng,
       {{{"image/png"}, std::nullopt}, {{"image/x-icon"}, "icon"}},
       {{{"image/png"}, std::nullopt}, {{"image/x-icon"}, "icon"}}},
      {testing_record::kJpeg,
       jpeg_formats,
       {{{"image/jpeg"}, testing_record::kJpeg}, {{"text/uri-list"}, "file:///photo.jpg\r\n"}}},
      {"no formats", {}, {}},
  };
  std::int64_t now = 100;
  for (const Case& c : cases) {
    RecordSettings settings{now++, 750, kConverter};
    settings.formats = c.formats;
    auto recorded = record_clipboard(c.bytes, settings);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    ASSERT_EQ(recorded->kind, RecordOutcome::Recorded);
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    const std::int64_t id = rows().front().id;
    EXPECT_EQ(store->formats(id), c.stored) << c.bytes.substr(0, 12);
  }
}

// A history that another program holds locked fails the write after the wait asked for,
// marked so, and takes the same copy once it is free again.
TEST_F(RecorderTest, ALockedHistoryIsToldApart) {
  ASSERT_TRUE(record_clipboard("first", {100, 750, kConverter}));
  RecordSettings settings{200, 750, kConverter};
  settings.busy_timeout = std::chrono::milliseconds(50);
  HeldHistoryLock lock(history_db());

  auto locked = record_clipboard("second", settings);
  ASSERT_FALSE(locked.has_value());
  EXPECT_TRUE(locked.error().history_busy);
  EXPECT_EQ(locked.error().message, "cannot record the clipboard in " + data_home() +
                                        "/teskpick/history.db: database is locked");

  lock.release();
  auto free = record_clipboard("second", settings);
  ASSERT_TRUE(free.has_value()) << free.error().message;
  EXPECT_EQ(rows().front().content, "second");
}

// The folders an image needs are the user's alone whatever the umask, as its file is.
TEST_F(RecorderTest, TheFoldersMadeForAnImageArePrivateWhateverTheUmask) {
  const std::string file = images() + "/" + content_hash(testing_record::kPng) + ".png";
  for (const mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove_all(data_home());
    {
      const testing_support::ScopedUmask umask(mask);
      auto recorded = record_clipboard(testing_record::kPng, {kNow, 750, kConverter});
      ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    }
    EXPECT_EQ(permission_bits(data_home()), 0700u);
    EXPECT_EQ(permission_bits(data_home() + "/teskpick"), 0700u);
    EXPECT_EQ(permission_bits(history_db()), 0600u);
    EXPECT_EQ(permission_bits(images()), 0700u);
    EXPECT_EQ(permission_bits(file), 0600u);
  }
}

// An images folder that is a link or that others may write in takes no image: neither
// the recording nor the writing of a file goes through it, and each says why.
TEST_F(RecorderTest, AnImagesFolderNotTheUsersAloneTakesNoImage) {
  const std::string elsewhere = temp_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> arrange;
    PlaceFault fault;
  } cases[] = {
      {"link",
       [&] {
         std::filesystem::create_directory(elsewhere);
         std::filesystem::create_directory_symlink(elsewhere, images());
       },
       PlaceFault::Link},
      {"open to others",
       [&] {
         std::filesystem::create_directory(images());
         ::chmod(images().c_str(), 0777);
       },
       PlaceFault::OpenToOthers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_home());
    std::filesystem::remove_all(elsewhere);
    ASSERT_TRUE(record_clipboard("a text first", {kNow, 750, kConverter}));
    c.arrange();
    const std::string line = refusal_line({images(), c.fault});

    auto recorded = record_clipboard(testing_record::kPng, {kNow + 1, 750, kConverter});
    ASSERT_FALSE(recorded.has_value());
    EXPECT_EQ(recorded.error().message, line);
    auto written = write_whole_file(images(), "x.png", testing_record::kPng);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, line);

    EXPECT_EQ(rows().size(), 1u);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(images(), error)) << "nothing written through it";
  }
}

}  // namespace
}  // namespace teskpick
