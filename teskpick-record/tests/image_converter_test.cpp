// JPEG, GIF, WebP and BMP through the converter program: what it answers on its own,
// what the recorder does when it is missing or misbehaves, and that the recorder's own
// start loads none of what the converter needs.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clip_kind.hpp"
#include "crafted_images.hpp"
#include "file_bytes.hpp"
#include "image_bytes.hpp"
#include "image_converter.hpp"
#include "png_check.hpp"
#include "process.hpp"
#include "recorder_fixture.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_record::RecorderTest;
using testing_support::ProcessResult;

// A shell script standing in for the converter.
void write_script(const std::filesystem::path& path, const std::string& script) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A shell command that writes `bytes` as they are, NULs and all.
std::string printf_bytes(std::string_view bytes) {
  std::string command = "printf '";
  for (const char c : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned char>(c));
    command += escaped;
  }
  return command + "'";
}

// libspng's words for why `bytes` is no PNG to keep.
std::string png_fault(std::string_view bytes) {
  const auto checked =
      check_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return checked ? "(it reads through)" : checked.error().detail;
}

// The pid a stand-in converter wrote to `path` (`echo $$ > path`), once it has.
std::optional<pid_t> written_pid(const std::string& path) {
  std::optional<pid_t> pid;
  testing_support::wait_until([&] {
    const std::string text = testing_support::file_bytes(path);
    if (text.ends_with('\n')) pid = std::stoi(text);
    return pid.has_value();
  });
  return pid;
}

// Gone, or ended and waiting only for its parent to reap it.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return true;
  // The state follows the command's name, which is in parentheses.
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && line.substr(name_end + 1).starts_with(" Z");
}

// Waits a little for `pid` to go; a process left behind is killed, so that a failing
// test leaves nothing running.
bool goes_soon(pid_t pid) {
  const bool gone = testing_support::wait_until([&] { return process_gone(pid); }, 3s);
  if (!gone) ::kill(pid, SIGKILL);
  return gone;
}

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
      // 42 bytes, which gdk-pixbuf alone makes 10000x10000 blank pixels of.
      {"image/gif", testing_support::gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}),
       "skipped an image/gif that does not decode completely: it holds no pixel data\n"},
      {"image/jpeg", testing_record::noisy_jpeg(800).substr(0, 2000),
       "skipped an image/jpeg that does not decode completely: its rows end early\n"},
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

  void fake_converter(const std::string& script) const { write_script(converter_, script); }

  testing_support::SpawnOptions recording(const std::string& input) const {
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    return options;
  }

  ProcessResult record(const std::string& input,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return testing_support::run({recorder_.string()}, recording(input), limit);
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
  const std::string no_valid_png = cannot + converter + " gave no valid PNG: ";
  const std::string signature(testing_support::kPngSignature);
  const std::string gif_text = "GIF89a, a GIF and no PNG at all";
  const std::string garbage = signature + "not a picture at all, no header, no chunk";
  const std::string cut_png = testing_record::kPng.substr(0, 40);
  const Case cases[] = {
      {"missing", std::nullopt, 1, cannot + converter + ": No such file or directory\n"},
      {"failing",
       "echo 'teskpick-record-convert: cannot write standard output: No space left' >&2; exit 1", 1,
       cannot + converter + " ended with status 1: cannot write standard output: No space left\n"},
      {"killed", "kill -KILL $$", 1, cannot + converter + " ended by signal 9 (Killed)\n"},
      {"writing no PNG", "echo '" + gif_text + "'", 1,
       no_valid_png + png_fault(gif_text + "\n") + "\n"},
      {"writing the bare signature", printf_bytes(signature), 1,
       no_valid_png + png_fault(signature) + "\n"},
      {"writing garbage behind the signature", printf_bytes(garbage), 1,
       no_valid_png + png_fault(garbage) + "\n"},
      {"writing a PNG cut short", printf_bytes(cut_png), 1,
       no_valid_png + png_fault(cut_png) + "\n"},
      {"refusing without a word", "echo 'GdkPixbuf-WARNING: something' >&2; exit 3", 1,
       cannot + converter + " ended with status 3: GdkPixbuf-WARNING: something\n"},
      {"refusing with its word after a library's",
       "echo 'GdkPixbuf-WARNING: something' >&2\n"
       "echo 'teskpick-record-convert: skipped an image/gif that does not decode: bad' >&2\n"
       "exit 3",
       0, "teskpick-record: skipped an image/gif that does not decode: bad\n"},
      {"refusing after a megabyte of warnings",
       "head -c 1048576 /dev/zero | tr '\\0' x >&2\n"
       "echo >&2\n"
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

// Under `wl-paste --watch` a recorder that waited for ever would record nothing copied
// after. The one test at the real limit.
TEST_F(RecorderWithConverterTest, AConverterThatNeverEndsFailsTheRunAtTheTimeLimit) {
  const std::string pid_file = temp_ / "converter.pid";
  fake_converter("echo $$ > '" + pid_file + "'\nexec sleep 600");
  const auto result = record(testing_record::kGif, 2 * kConverterTimeLimit);
  EXPECT_TRUE(result.exited && result.exit_code == 1) << result.err;
  EXPECT_EQ(result.err, "teskpick-record: cannot convert the image/gif to PNG: " +
                            converter_.string() + " did not finish within 20 s\n");
  EXPECT_FALSE(std::filesystem::exists(data_home())) << "no row, no file";
  const auto converter = written_pid(pid_file);
  ASSERT_TRUE(converter.has_value());
  EXPECT_TRUE(goes_soon(*converter));
}

// The recorder killed, by a signal it cannot catch: its converter goes too.
TEST_F(RecorderWithConverterTest, TheConverterEndsWithTheRecorder) {
  const std::string pid_file = temp_ / "converter.pid";
  fake_converter("echo $$ > '" + pid_file + "'\nexec sleep 600");
  testing_support::Process recorder({recorder_.string()}, recording(testing_record::kGif));
  const auto converter = written_pid(pid_file);
  ASSERT_TRUE(converter.has_value());
  recorder.signal(SIGKILL);
  const auto ended = recorder.wait();
  EXPECT_EQ(ended.signal, SIGKILL);
  EXPECT_TRUE(goes_soon(*converter)) << "the converter outlived the recorder";
}

// The converter gets its three pipes and nothing else of the recorder's, not even a
// descriptor the recorder inherited without close-on-exec. They are read while it
// sleeps, once the shell has made way for the sleep.
TEST_F(RecorderWithConverterTest, TheConverterHoldsOnlyItsThreePipes) {
  const std::string pid_file = temp_ / "converter.pid";
  fake_converter("echo $$ > '" + pid_file + "'\nexec sleep 600");
  testing_support::Process recorder(
      {"bash", "-c", "exec 7</dev/null; exec \"$0\"", recorder_.string()},
      recording(testing_record::kGif));
  const auto converter = written_pid(pid_file);
  ASSERT_TRUE(converter.has_value());
  const std::string proc = "/proc/" + std::to_string(*converter);
  EXPECT_TRUE(testing_support::wait_until(
      [&] { return testing_support::file_bytes(proc + "/comm") == "sleep\n"; }));
  std::map<int, std::string> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    descriptors[std::stoi(entry.path().filename())] =
        std::filesystem::read_symlink(entry.path()).string();
  }
  recorder.signal(SIGKILL);
  recorder.wait();
  EXPECT_TRUE(goes_soon(*converter));
  EXPECT_EQ(descriptors.size(), 3u);
  for (const int fd : {0, 1, 2}) {
    EXPECT_TRUE(descriptors[fd].starts_with("pipe:")) << fd << " is " << descriptors[fd];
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

// A converter still running at the time limit is killed with whatever it started, and
// the run fails.
TEST(RunConverter, EndsAConverterThatTakesTooLong) {
  const testing_support::TempDir dir;
  const std::string converter = dir / "converter";
  const std::string pid_file = dir / "pid";
  for (const std::string& script : {"echo $$ > '" + pid_file + "'\nexec sleep 600",
                                    "sleep 600 &\necho $! > '" + pid_file + "'\nwait"}) {
    std::filesystem::remove(pid_file);
    write_script(converter, script);
    const auto ran = run_converter(converter, testing_record::kGif, "image/gif", {.time = 300ms});
    ASSERT_FALSE(ran.has_value()) << script;
    EXPECT_EQ(ran.error().message,
              "cannot convert the image/gif to PNG: " + converter + " did not finish within 0.3 s");
    const auto sleeper = written_pid(pid_file);
    ASSERT_TRUE(sleeper.has_value()) << script;
    EXPECT_TRUE(goes_soon(*sleeper)) << script;
  }
}

// A PNG beyond the output limit is not kept: the image is skipped, the converter killed
// as soon as it writes more.
TEST(RunConverter, SkipsAnImageWhosePngIsBeyondTheOutputLimit) {
  const auto whole =
      run_converter(TESKPICK_RECORD_CONVERT_BINARY, testing_record::kGif, "image/gif");
  ASSERT_TRUE(whole.has_value() && whole->has_value());
  const std::size_t size = whole->value().size();
  const auto at_limit = run_converter(TESKPICK_RECORD_CONVERT_BINARY, testing_record::kGif,
                                      "image/gif", {.output = size});
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message;
  EXPECT_EQ(at_limit->value_or(""), whole->value());

  const testing_support::TempDir dir;
  const std::string endless = dir / "converter";
  write_script(endless, "exec yes");
  for (const std::string& converter : {std::string(TESKPICK_RECORD_CONVERT_BINARY), endless}) {
    const auto ran =
        run_converter(converter, testing_record::kGif, "image/gif", {.output = size - 1});
    ASSERT_TRUE(ran.has_value()) << converter << ": " << ran.error().message;
    ASSERT_FALSE(ran->has_value()) << converter;
    EXPECT_EQ(ran->error().skip_message, "skipped an image/gif whose PNG would be more than " +
                                             std::to_string(size - 1) + " bytes");
  }
}

// The image is written while the converter's output is read: one that stops reading
// it, its standard input closed while the recorder still writes, gives its verdict all
// the same, and the recorder goes on.
TEST(RunConverter, AConverterThatReadsNoneOfALargeImageGivesItsVerdict) {
  const testing_support::TempDir dir;
  const std::string converter = dir / "converter";
  write_script(converter,
               "exec <&-\n"
               "sleep 0.2\n"
               "echo 'teskpick-record-convert: cannot read standard input: no' >&2\n"
               "exit 1");
  const auto ran =
      run_converter(converter, testing_record::kGif + std::string(8 << 20, 'x'), "image/gif");
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message, "cannot convert the image/gif to PNG: " + converter +
                                     " ended with status 1: cannot read standard input: no");
}

// This process's standard streams closed for as long as it lives.
class ClosedStandardStreams {
 public:
  ClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
      saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
      ::close(fd);
    }
  }
  ClosedStandardStreams(const ClosedStandardStreams&) = delete;
  ClosedStandardStreams& operator=(const ClosedStandardStreams&) = delete;
  ~ClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
    }
  }

 private:
  int saved_[3] = {-1, -1, -1};
};

// With the recorder's own standard streams closed, the pipes for the converter's take
// their numbers, the one for its input the very number 0: each must still reach the
// stream it is for.
TEST(RunConverter, GivesEachPipeItsStreamWhereTheRecordersOwnAreClosed) {
  std::optional<std::expected<ConverterVerdict, RecordFailure>> converted;
  {
    const ClosedStandardStreams closed;
    converted = run_converter(TESKPICK_RECORD_CONVERT_BINARY, testing_record::kGif, "image/gif");
  }
  ASSERT_TRUE(converted->has_value()) << converted->error().message;
  EXPECT_EQ(image_signature((*converted)->value_or("")), ClipKind::Png);
}

// Each run opens pipes for the converter's standard streams: none may outlive it,
// whatever the converter answers or however it is ended.
TEST(RunConverter, LeavesNoDescriptorOpen) {
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const testing_support::TempDir dir;
  const std::string sleeper = dir / "sleeper";
  write_script(sleeper, "exec sleep 600");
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
  const auto too_much = run_converter(TESKPICK_RECORD_CONVERT_BINARY, testing_record::kGif,
                                      "image/gif", {.output = 1});
  ASSERT_TRUE(too_much.has_value()) << too_much.error().message;
  EXPECT_FALSE(too_much->has_value());
  EXPECT_FALSE(
      run_converter(sleeper, testing_record::kGif, "image/gif", {.time = 100ms}).has_value());
  EXPECT_EQ(open_descriptors(), before);
}

// What a text or PNG copy loads: the recorder's libraries and all they pull in, listed
// by the dynamic loader. The converter's list is the control: it does have them.
TEST(RecorderStart, LoadsNoneOfTheImageConvertersLibraries) {
  const auto recorder = testing_support::run({"ldd", TESKPICK_RECORD_BINARY});
  const auto converter = testing_support::run({"ldd", TESKPICK_RECORD_CONVERT_BINARY});
  ASSERT_TRUE(recorder.exited && recorder.exit_code == 0) << recorder.err;
  ASSERT_TRUE(converter.exited && converter.exit_code == 0) << converter.err;
  for (const char* library : {"libgdk_pixbuf-2.0.so", "libgif.so"}) {
    EXPECT_NE(converter.out.find(library), std::string::npos) << library << " in\n"
                                                              << converter.out;
  }
  for (const char* library :
       {"libgdk_pixbuf", "libgif", "libgio-2.0", "libgobject-2.0", "libgmodule-2.0", "libjpeg",
        "libpng16", "libmount", "libselinux", "libblkid"}) {
    EXPECT_EQ(recorder.out.find(library), std::string::npos) << library << " in\n" << recorder.out;
  }
}

}  // namespace
}  // namespace teskpick
