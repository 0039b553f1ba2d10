#include "copy_back.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.hpp"
#include "fifo.hpp"
#include "file_bytes.hpp"
#include "main_loop.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_descriptors::open_descriptor_count;
using testing_loop::loop_until;

std::string read_file(const fs::path& path) { return testing_support::file_bytes(path); }

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(byte(generator));
  return bytes;
}

ClipEntry entry(std::string mime_type, std::optional<std::string> content,
                std::optional<std::string> image_path = std::nullopt) {
  ClipEntry made;
  made.id = 1;
  made.mime_type = std::move(mime_type);
  made.content = std::move(content);
  made.image_path = std::move(image_path);
  return made;
}

// What one run of the fake wl-copy saw.
struct Invocation {
  std::vector<std::string> argv;
  std::string input;
  std::map<int, std::string> descriptors;  // number -> link target
  unsigned long long ignored_signals = 0;
  unsigned long input_flags = 0;  // the file status flags of standard input
};

// Puts a fake wl-copy first on PATH. Each run records its arguments, its open descriptors
// (listed by a child before any redirection of the script's own), its ignored signals and
// all of its input into a folder that appears under done/ once complete.
class CopyToClipboard : public testing::Test {
 protected:
  void SetUp() override {
    // As the picker's main does: a reader that goes away must fail the write, not kill us.
    previous_sigpipe_ = ::signal(SIGPIPE, SIG_IGN);
    fs::create_directories(bin());
    fs::create_directories(work());
    fs::create_directories(done());
    install_fake("cat > \"$rec/input\"\n");
    env_.set("PATH", bin().string() + ":/usr/bin:/bin");
    // The main loop's own wake-up descriptor, made on its first use, is no leak.
    g_main_context_iteration(nullptr, FALSE);
    descriptors_before_ = open_descriptor_count();
  }
  void TearDown() override {
    // Every wl-copy is reaped by the main loop once it has ended, and holds nothing of
    // ours meanwhile.
    EXPECT_TRUE(loop_until(testing_loop::no_children_left));
    EXPECT_EQ(open_descriptor_count(), descriptors_before_);
    ::signal(SIGPIPE, previous_sigpipe_);
  }

  // copy_back, and the main loop run until it has told its end.
  static std::optional<CopyBackEnd> copy_to_clipboard(const ClipEntry& entry,
                                                      CopyBackOptions options = {}) {
    std::optional<CopyBackEnd> end;
    copy_back(entry, options, [&](CopyBackEnd told) { end = told; });
    EXPECT_FALSE(end.has_value()) << "told from inside the call";
    loop_until([&] { return end.has_value(); });
    return end;
  }

  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path work() const { return dir_.path() / "work"; }
  fs::path done() const { return dir_.path() / "done"; }
  fs::path fake() const { return bin() / "wl-copy"; }

  // `input_step` decides what the fake does with its standard input.
  void install_fake(const std::string& input_step) {
    write_file(fake(),
               "#!/bin/bash\n"
               "rec='" +
                   work().string() +
                   "'/$$\n"
                   "mkdir \"$rec\"\n"
                   "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$rec/argv\"\n"
                   "find /proc/$$/fd -mindepth 1 -printf '%f %l\\n' > \"$rec/fds\"\n"
                   "sed -n 's/^SigIgn:\\t//p' /proc/$$/status > \"$rec/sigign\"\n"
                   "sed -n 's/^flags:\\t//p' /proc/$$/fdinfo/0 > \"$rec/flags0\"\n" +
                   input_step + "mv \"$rec\" '" + done().string() + "'/\n");
    fs::permissions(fake(), fs::perms::owner_all);
  }

  // Waits for `count` finished runs of the fake.
  std::vector<Invocation> invocations(std::size_t count) {
    const auto finished = [&] {
      return static_cast<std::size_t>(
                 std::distance(fs::directory_iterator(done()), fs::directory_iterator())) >= count;
    };
    EXPECT_TRUE(testing_support::wait_until(finished, std::chrono::seconds(20)));
    std::vector<Invocation> runs;
    for (const auto& folder : fs::directory_iterator(done())) {
      Invocation run;
      std::istringstream argv(read_file(folder.path() / "argv"));
      for (std::string arg; std::getline(argv, arg, '\0');) run.argv.push_back(arg);
      run.input = read_file(folder.path() / "input");
      std::istringstream fds(read_file(folder.path() / "fds"));
      for (std::string line; std::getline(fds, line);) {
        const auto space = line.find(' ');
        run.descriptors[std::stoi(line.substr(0, space))] = line.substr(space + 1);
      }
      run.ignored_signals = std::stoull(read_file(folder.path() / "sigign"), nullptr, 16);
      run.input_flags = std::stoul(read_file(folder.path() / "flags0"), nullptr, 8);
      runs.push_back(std::move(run));
    }
    return runs;
  }

  // Descriptors beyond the three streams may only be bash's hold on its own script.
  void expect_only_streams(const Invocation& run) {
    for (const auto& [number, target] : run.descriptors) {
      if (number > 2) {
        EXPECT_EQ(target, fake().string()) << "descriptor " << number;
      }
    }
    EXPECT_EQ(run.descriptors.at(1), "/dev/null");
    EXPECT_EQ(run.descriptors.at(2), "/dev/null");
  }

  testing_support::TempDir dir_;

 private:
  testing_support::ScopedEnv env_;
  sighandler_t previous_sigpipe_ = SIG_DFL;
  std::size_t descriptors_before_ = 0;
};

TEST_F(CopyToClipboard, TextIsWrittenWholeToAPlainWlCopy) {
  // Several megabytes, NUL bytes included: more than a pipe holds, so written in pieces.
  const std::string content = random_bytes(6 * 1024 * 1024);
  // A stray descriptor without close-on-exec, as a carelessly opened lock file would be.
  const int stray = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(stray, 0);
  EXPECT_EQ(copy_to_clipboard(entry("text/html", content)), CopyBackEnd::Handed);
  ::close(stray);

  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].argv.empty()) << testing::PrintToString(runs[0].argv);
  EXPECT_EQ(runs[0].input.size(), content.size());
  EXPECT_TRUE(runs[0].input == content);
  EXPECT_TRUE(runs[0].descriptors.at(0).starts_with("pipe:"));
  expect_only_streams(runs[0]);
  EXPECT_EQ(runs[0].ignored_signals & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(CopyToClipboard, EmptyTextStillStartsWlCopy) {
  EXPECT_EQ(copy_to_clipboard(entry("text/plain", "")), CopyBackEnd::Handed);
  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].argv.empty());
  EXPECT_EQ(runs[0].input, "");
}

TEST_F(CopyToClipboard, PngIsStreamedFromItsFileUnread) {
  const std::string png = "\x89PNG\r\n\x1a\n" + random_bytes(300 * 1024);
  const auto path = dir_.path() / "shot.png";
  write_file(path, png);
  EXPECT_EQ(copy_to_clipboard(entry("image/png", std::nullopt, path.string())),
            CopyBackEnd::Handed);

  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"--type", "image/png"}));
  // The file itself is the input, so every byte reaches wl-copy from the start.
  EXPECT_EQ(runs[0].descriptors.at(0), path.string());
  EXPECT_EQ(runs[0].input_flags & O_NONBLOCK, 0u) << "reads wait, as on any file wl-copy opens";
  EXPECT_TRUE(runs[0].input == png);
  expect_only_streams(runs[0]);
}

TEST_F(CopyToClipboard, EntriesWithNothingToCopyStartNothing) {
  const auto png_path = dir_.path() / "real.png";
  write_file(png_path, "png bytes");
  const ClipEntry nothing_to_copy[] = {
      entry("image/png", "text is not used for PNG"),
      entry("image/png", std::nullopt, (dir_.path() / "missing.png").string()),
      entry("image/png", std::nullopt, png_path.string() + std::string(1, '\0')),
      entry("image/jpeg", std::nullopt, png_path.string()),
      entry("text/plain", std::nullopt),
  };
  for (const auto& entry : nothing_to_copy) {
    EXPECT_EQ(copy_to_clipboard(entry), CopyBackEnd::NotStarted) << entry.mime_type;
  }
  // A last copy that does start: by the time it is recorded, any wrongly started run from
  // the entries above would have been recorded too.
  EXPECT_EQ(copy_to_clipboard(entry("text/plain", "last")), CopyBackEnd::Handed);

  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].input, "last");
}

// A FIFO, a folder or a device where the image should be is no image to copy: each
// counts as a missing file. A FIFO with no writer would otherwise stop the picker in
// its open for good, and one with a writer waiting would have its data sent on.
TEST_F(CopyToClipboard, PngPathThatIsNoRegularFileStartsNothing) {
  const std::string fifo = dir_.path() / "fifo.png";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  const testing_support::OpenWatch fifo_watch(fifo);
  ASSERT_TRUE(fifo_watch.watching());
  const auto folder = dir_.path() / "folder.png";
  fs::create_directory(folder);
  for (const std::string& path : {fifo, folder.string(), std::string("/dev/null")}) {
    EXPECT_TRUE(testing_support::returns_within(std::chrono::seconds(5), {fifo}, [&] {
      copy_to_clipboard(entry("image/png", std::nullopt, path));
    })) << path;
  }
  EXPECT_FALSE(fifo_watch.opened());
  copy_to_clipboard(entry("text/plain", "last"));

  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].input, "last");
}

TEST_F(CopyToClipboard, WlCopyThatStopsReadingEndsTheWrite) {
  install_fake("exec 0<&-\n");
  EXPECT_EQ(copy_to_clipboard(entry("text/plain", std::string(8 * 1024 * 1024, 'x'))),
            CopyBackEnd::Failed)
      << "not the whole text";
  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
}

// A wl-copy that never reads holds neither the caller nor the main loop: other sources
// keep running, and at the deadline it is ended.
TEST_F(CopyToClipboard, WlCopyThatNeverReadsIsEndedAtTheDeadline) {
  install_fake("touch \"$rec/started\"; exec sleep 60\n");
  std::optional<CopyBackEnd> end;
  int ticks = 0;
  const guint ticking = g_timeout_add(
      10,
      +[](gpointer count) -> gboolean { return ++*static_cast<int*>(count), G_SOURCE_CONTINUE; },
      &ticks);
  copy_back(entry("text/plain", random_bytes(5 * 1024 * 1024)),
            {.deadline = std::chrono::milliseconds(500)}, [&](CopyBackEnd told) { end = told; });
  EXPECT_TRUE(loop_until([&] { return end.has_value(); }));
  g_source_remove(ticking);
  EXPECT_EQ(end, CopyBackEnd::TimedOut);
  EXPECT_GT(ticks, 5) << "the loop ran on while the text waited";
  EXPECT_TRUE(fs::is_empty(done())) << "it never had the text";
}

// Standing in for the offer, wl-copy is told the type and waited for: its own end says
// whether it took the clipboard.
TEST_F(CopyToClipboard, NamedTypeAndTheEndOfWlCopyWhenWaitedFor) {
  const CopyBackOptions waited{.name_type = true, .wait_for_exit = true};
  EXPECT_EQ(copy_to_clipboard(entry("text/plain;charset=utf-8", "named"), waited),
            CopyBackEnd::Handed);
  const auto runs = invocations(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"--type", "text/plain;charset=utf-8"}));
  EXPECT_EQ(runs[0].input, "named");

  install_fake("cat >/dev/null; exit 3\n");
  EXPECT_EQ(copy_to_clipboard(entry("text/plain", "refused"), waited), CopyBackEnd::Failed);
}

TEST_F(CopyToClipboard, MissingWlCopyIsSilent) {
  fs::remove(fake());
  // No wl-copy anywhere on the path, not even the system's.
  testing_support::ScopedEnv only_fakes;
  only_fakes.set("PATH", fake().parent_path().string());
  EXPECT_EQ(copy_to_clipboard(entry("text/plain", std::string(1024 * 1024, 'x'))),
            CopyBackEnd::NotStarted);
  const auto png_path = dir_.path() / "real.png";
  write_file(png_path, "png bytes");
  EXPECT_EQ(copy_to_clipboard(entry("image/png", std::nullopt, png_path.string())),
            CopyBackEnd::NotStarted);
  EXPECT_TRUE(fs::is_empty(done()));
}

}  // namespace
}  // namespace teskpick
