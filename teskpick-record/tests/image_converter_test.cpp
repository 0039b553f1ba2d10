// JPEG, GIF, WebP and BMP through the converter program: what it answers on its own,
// what the recorder does when it is missing or misbehaves, and that the recorder's own
// start loads none of what the converter needs.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "clip_kind.hpp"
#include "crafted_images.hpp"
#include "image_bytes.hpp"
#include "image_converter.hpp"
#include "process.hpp"
#include "recorder_fixture.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using testing_record::RecorderTest;
using testing_support::ProcessResult;

ProcessResult run_converter_program(const std::vector<std::string>& args,
                                    const std::string& input) {
  std::vector<std::string> argv{TESKPICK_RECORD_CONVERT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  testing_support::SpawnOptions options;
  options.input = input;
  return testing_support::run(argv, options);
}

void expect_one_line(const std::string& err, const std::string& starts_with) {
  EXPECT_TRUE(err.starts_with(starts_with)) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

TEST(ConverterProgram, WritesThePngOnStandardOutput) {
  const std::pair<const char*, std::string> cases[] = {
      {"image/jpeg", testing_record::kJpeg},
      {"image/gif", testing_record::kGif},
      {"image/bmp", testing_record::kBmp},
  };
  for (const auto& [mime_type, bytes] : cases) {
    const auto result = run_converter_program({mime_type}, bytes);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << mime_type << ": " << result.err;
    EXPECT_EQ(result.err, "") << mime_type;
    EXPECT_EQ(image_signature(result.out), ClipKind::Png) << mime_type;
    EXPECT_EQ(testing_record::decoded_size(result.out),
              (testing_record::PixelSize{testing_record::kWidth, testing_record::kHeight}))
        << mime_type;
  }
}

TEST(ConverterProgram, RefusesAnImageWithTheRecordersSkipMessage) {
  struct Case {
    const char* mime_type;
    std::string bytes;
    std::string says;
  };
  const Case cases[] = {
      {"image/gif", testing_support::gif_claiming(20000, 20000),
       "skipped an image/gif of 20000x20000 pixels: more than 100000000 pixels"},
      {"image/bmp", testing_support::bmp_claiming(20000, 20000, 1000),
       "skipped an image/bmp of 20000x20000 pixels"},
      {"image/jpeg", testing_record::kJpeg.substr(0, testing_record::kJpeg.size() / 2),
       "skipped an image/jpeg that does not decode completely: "},
      {"image/x-teskpick-unknown", testing_record::kPng,
       "skipped an image/x-teskpick-unknown that does not decode completely: "},
  };
  for (const auto& [mime_type, bytes, says] : cases) {
    const auto result = run_converter_program({mime_type}, bytes);
    EXPECT_TRUE(result.exited && result.exit_code == 3) << mime_type << ": " << result.err;
    expect_one_line(result.err, "teskpick-record-convert: " + says);
    EXPECT_EQ(result.out, "") << mime_type;
    EXPECT_LT(result.peak_rss_kib, testing_record::kPeakKib) << mime_type << ": KiB at the peak";
  }
}

TEST(ConverterProgram, WantsTheMimeTypeAsItsOneArgument) {
  for (const auto& args :
       {std::vector<std::string>{}, std::vector<std::string>{"image/gif", "image/jpeg"}}) {
    const auto result = run_converter_program(args, testing_record::kGif);
    EXPECT_TRUE(result.exited && result.exit_code == 2) << args.size() << ": " << result.err;
    expect_one_line(result.err, "teskpick-record-convert: expects the image's MIME type");
    EXPECT_EQ(result.out, "");
  }
}

// A copy of the recorder in a folder of its own, bin/, with the converter where an
// install puts it (libexec/teskpick/ beside bin/), or a stand-in there, or nothing.
class RecorderWithConverterTest : public RecorderTest {
 protected:
  RecorderWithConverterTest() {
    std::filesystem::create_directories(recorder_.parent_path());
    std::filesystem::copy_file(TESKPICK_RECORD_BINARY, recorder_);
  }

  void install_converter(const std::string& from) const {
    std::filesystem::create_directories(converter_.parent_path());
    std::filesystem::copy_file(from, converter_);
  }

  // A shell script standing in for the converter.
  void fake_converter(const std::string& script) const {
    std::filesystem::create_directories(converter_.parent_path());
    std::ofstream(converter_) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(converter_, std::filesystem::perms::owner_all);
  }

  ProcessResult record(const std::string& input) const {
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    return testing_support::run({recorder_.string()}, options);
  }

  const std::filesystem::path recorder_ = temp_.path() / "prefix/bin/teskpick-record";
  const std::filesystem::path converter_ =
      (recorder_.parent_path() / TESKPICK_CONVERTER_FROM_BINDIR).lexically_normal();
};

TEST_F(RecorderWithConverterTest, FindsTheInstalledConverterFromItsOwnFolder) {
  install_converter(TESKPICK_RECORD_CONVERT_BINARY);
  const auto result = record(testing_record::kGif);
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].mime_type, "image/png");
  EXPECT_EQ(testing_record::decoded_size(read_file(stored[0].image_path.value_or(""))),
            (testing_record::PixelSize{testing_record::kWidth, testing_record::kHeight}));
}

// A converter that gives no verdict leaves the image unrecorded and fails the run: the
// fault lies with the installation, not with the image, and every such image would be
// lost the same way until it is mended. A refusal it words itself is a skip.
TEST_F(RecorderWithConverterTest, AConverterWithoutAVerdictFailsTheRunAndRecordsNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> script;  // none: no converter at all
    int status;
    std::string says;
  };
  const std::string converter = converter_.string();
  const std::string cannot = "teskpick-record: cannot convert the image/gif to PNG: ";
  const Case cases[] = {
      {"missing", std::nullopt, 1, cannot + converter + ": No such file or directory\n"},
      {"failing",
       "echo 'teskpick-record-convert: cannot write standard output: No space left' >&2; exit 1", 1,
       cannot + converter + " ended with status 1: cannot write standard output: No space left\n"},
      {"killed", "kill -KILL $$", 1, cannot + converter + " ended by signal 9 (Killed)\n"},
      {"writing no PNG", "echo 'GIF89a'", 1, cannot + converter + " gave no PNG\n"},
      {"refusing without a word", "echo 'GdkPixbuf-WARNING: something' >&2; exit 3", 1,
       cannot + converter + " ended with status 3: GdkPixbuf-WARNING: something\n"},
      {"refusing with its word after a library's",
       "echo 'GdkPixbuf-WARNING: something' >&2\n"
       "echo 'teskpick-record-convert: skipped an image/gif that does not decode: bad' >&2\n"
       "exit 3",
       0, "teskpick-record: skipped an image/gif that does not decode: bad\n"},
  };
  for (const auto& [name, script, status, says] : cases) {
    std::filesystem::remove(converter_);
    if (script) fake_converter(*script);
    const auto result = record(testing_record::kGif);
    EXPECT_TRUE(result.exited) << name;
    EXPECT_EQ(result.exit_code, status) << name << ": " << result.err;
    EXPECT_EQ(result.err, says) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_FALSE(std::filesystem::exists(data_home())) << name << ": no row, no file";
  }
}

TEST_F(RecorderWithConverterTest, TextAndPngNeedNoConverter) {
  for (const std::string& content : {"copied text"s, testing_record::kPng}) {
    const auto result = record(content);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(rows().size(), 2u);
}

// Each run opens a file in memory for every standard stream of the converter: none may
// outlive it, whatever the converter answers.
TEST(RunConverter, LeavesNoDescriptorOpen) {
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = open_descriptors();
  const auto converted =
      run_converter(TESKPICK_RECORD_CONVERT_BINARY, testing_record::kGif, "image/gif");
  ASSERT_TRUE(converted.has_value()) << converted.error().message;
  EXPECT_EQ(image_signature(converted->value_or("")), ClipKind::Png);
  const auto refused = run_converter(TESKPICK_RECORD_CONVERT_BINARY,
                                     testing_support::gif_claiming(20000, 20000), "image/gif");
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  EXPECT_FALSE(refused->has_value());
  EXPECT_FALSE(
      run_converter("/nonexistent/teskpick-record-convert", testing_record::kGif, "image/gif")
          .has_value());
  EXPECT_EQ(open_descriptors(), before);
}

// What a text or PNG copy loads: the recorder's libraries and all they pull in, listed
// by the dynamic loader. The converter's list is the control: it does have them.
TEST(RecorderStart, LoadsNoneOfTheImageConvertersLibraries) {
  const auto recorder = testing_support::run({"ldd", TESKPICK_RECORD_BINARY});
  const auto converter = testing_support::run({"ldd", TESKPICK_RECORD_CONVERT_BINARY});
  ASSERT_TRUE(recorder.exited && recorder.exit_code == 0) << recorder.err;
  ASSERT_TRUE(converter.exited && converter.exit_code == 0) << converter.err;
  EXPECT_NE(converter.out.find("libgdk_pixbuf-2.0.so"), std::string::npos) << converter.out;
  for (const char* library : {"libgdk_pixbuf", "libgio-2.0", "libgobject-2.0", "libgmodule-2.0",
                              "libjpeg", "libpng16", "libmount", "libselinux", "libblkid"}) {
    EXPECT_EQ(recorder.out.find(library), std::string::npos) << library << " in\n" << recorder.out;
  }
}

}  // namespace
}  // namespace teskpick
