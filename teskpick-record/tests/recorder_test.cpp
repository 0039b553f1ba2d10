// The recording rules: what becomes a row, what becomes a file, what moves, what goes.
#include <sys/stat.h>

#include <filesystem>

#include "clip_kind.hpp"
#include "content_hash.hpp"
#include "image_bytes.hpp"
#include "recorder.hpp"
#include "recorder_fixture.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using testing_record::RecorderTest;

constexpr std::int64_t kNow = 1'700'000'000;

unsigned permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct Capture {
  const char* name;
  std::string bytes;
  std::optional<ClipKind> kind;  // none: skipped
};

void PrintTo(const Capture& capture, std::ostream* out) { *out << capture.name; }

class RecordCapture : public RecorderTest, public testing::WithParamInterface<Capture> {};

TEST_P(RecordCapture, LandsAsItsRowAndFile) {
  const auto& [name, bytes, kind] = GetParam();
  auto outcome = record_clipboard(bytes, {kNow, 750});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;

  if (!kind) {
    EXPECT_EQ(*outcome, RecordOutcome::Skipped);
    EXPECT_FALSE(std::filesystem::exists(data_home())) << "nothing is written at all";
    return;
  }
  EXPECT_EQ(*outcome, RecordOutcome::Recorded);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  const auto& row = stored.front();
  EXPECT_EQ(row.timestamp, kNow);
  EXPECT_EQ(row.mime_type, format_of(*kind).mime_type);
  EXPECT_EQ(row.content_hash, content_hash(bytes));
  if (*kind == ClipKind::Text) {
    EXPECT_EQ(row.content, bytes) << "the exact bytes, white space and all";
    EXPECT_EQ(row.image_path, std::nullopt);
    EXPECT_TRUE(image_files().empty());
    return;
  }
  const std::string file_name =
      row.content_hash + "." + std::string(format_of(*kind).file_extension);
  EXPECT_EQ(row.content, std::nullopt);
  EXPECT_EQ(row.image_path, images() + "/" + file_name);
  EXPECT_TRUE(std::filesystem::path(row.image_path.value_or("")).is_absolute());
  EXPECT_EQ(read_file(images() + "/" + file_name), bytes);
  EXPECT_EQ(image_files(), std::vector<std::string>{file_name}) << "no temporary file is left";
  EXPECT_EQ(permission_bits(images()), 0700u);
  EXPECT_EQ(permission_bits(images() + "/" + file_name), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, RecordCapture,
    testing::Values(Capture{"text", "hello", ClipKind::Text},
                    Capture{"padded_text", "  two\r\nlines\t\n", ClipKind::Text},
                    Capture{"png", testing_record::kPng, ClipKind::Png},
                    Capture{"jpeg", testing_record::kJpeg, ClipKind::Jpeg},
                    Capture{"gif", testing_record::kGif, ClipKind::Gif},
                    Capture{"webp", testing_record::kWebp, ClipKind::Webp},
                    Capture{"bmp", testing_record::kBmp, ClipKind::Bmp},
                    Capture{"empty", "", std::nullopt},
                    Capture{"white_space_only", " \t\n\u3000\u00a0", std::nullopt},
                    Capture{"invalid_bytes", "\xff\x00\xfe binary"s, std::nullopt}),
    [](const testing::TestParamInfo<Capture>& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, ARecordedContentMovesToTheTopInsteadOfAddingARow) {
  ASSERT_TRUE(record_clipboard("first", {100, 750}));
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {101, 750}));
  ASSERT_TRUE(record_clipboard("second", {102, 750}));
  ASSERT_TRUE(record_clipboard("first", {103, 750}));
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {104, 750}));

  const auto stored = rows();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].id, 2);
  EXPECT_EQ(stored[0].timestamp, 104);
  EXPECT_EQ(stored[1].content, "first");
  EXPECT_EQ(stored[1].id, 1);
  EXPECT_EQ(stored[1].timestamp, 103);
  EXPECT_EQ(stored[2].content, "second");
  EXPECT_EQ(image_files().size(), 1u);
  EXPECT_EQ(read_file(stored[0].image_path.value_or("")), testing_record::kPng);
}

TEST_F(RecorderTest, TheLimitDropsTheOldestRowsAndTheirImageFiles) {
  constexpr std::int64_t kLimit = 3;
  std::int64_t now = 100;
  for (const std::string& bytes : {testing_record::kGif, "older text"s, testing_record::kPng,
                                   "newer text"s, testing_record::kJpeg}) {
    auto outcome = record_clipboard(bytes, {now++, kLimit});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  }
  auto kinds = [this] {
    std::vector<std::string> seen;
    for (const auto& row : rows()) seen.push_back(row.content.value_or(row.mime_type));
    return seen;
  };
  EXPECT_EQ(kinds(), (std::vector<std::string>{"image/jpeg", "newer text", "image/png"}));
  EXPECT_EQ(image_files(), (std::vector<std::string>{content_hash(testing_record::kJpeg) + ".jpg",
                                                     content_hash(testing_record::kPng) + ".png"}))
      << "the GIF's file went with its row";

  // A dropped content comes back as a new row; the PNG's file goes now.
  ASSERT_TRUE(record_clipboard("older text", {now++, kLimit}));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"older text", "image/jpeg", "newer text"}));
  EXPECT_EQ(image_files(), std::vector<std::string>{content_hash(testing_record::kJpeg) + ".jpg"});
}

TEST_F(RecorderTest, AFailedRecordLeavesNoNewRowOrFile) {
  ASSERT_TRUE(record_clipboard(testing_record::kPng, {100, 750}));
  const std::string png = images() + "/" + content_hash(testing_record::kPng) + ".png";
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON history "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

  auto again = record_clipboard(testing_record::kPng, {200, 750});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message,
            "cannot record the clipboard in " + data_home() + "/teskpick/history.db: refused");
  EXPECT_EQ(read_file(png), testing_record::kPng) << "the recorded row still names this file";

  auto jpeg = record_clipboard(testing_record::kJpeg, {300, 750});
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(image_files(), std::vector<std::string>{content_hash(testing_record::kPng) + ".png"})
      << "the new image's file went again";
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].timestamp, 100);
}

}  // namespace
}  // namespace teskpick
