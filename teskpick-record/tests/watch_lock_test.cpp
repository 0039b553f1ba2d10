// One watcher per display and selection: the lock file, who holds it, and what is refused
// in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <optional>
#include <string>

#include "fifo.hpp"
#include "file_bytes.hpp"
#include "temp_dir.hpp"
#include "watch/watch_lock.hpp"

namespace teskpick {
namespace {

// The path is built from plain strings, so no directory has to exist. A slash at the end of the
// runtime directory is not doubled, and a null or relative directory gives no path at all.
TEST(WatchLock, IsNamedForTheDisplayAndTheSelection) {
  EXPECT_EQ(display_name(nullptr), "wayland-0");
  EXPECT_EQ(display_name(""), "wayland-0");
  EXPECT_EQ(display_name("wayland-1"), "wayland-1");
  struct Case {
    const char* runtime_dir;
    const char* display;
    WatchedSelection selection;
    std::optional<std::string> path;
  };
  // A display may itself be a socket path. Its slashes become underscores, so "/tmp/sockets/w"
  // turns into "_tmp_sockets_w" and the lock stays directly in the runtime directory.
  const Case cases[] = {
      {"/run/user/1000", "wayland-1", WatchedSelection::Clipboard,
       "/run/user/1000/teskpick-record-watch.wayland-1.clipboard.lock"},
      {"/run/user/1000/", "wayland-1", WatchedSelection::Primary,
       "/run/user/1000/teskpick-record-watch.wayland-1.primary.lock"},
      {"/run/user/1000", "/tmp/sockets/w", WatchedSelection::Clipboard,
       "/run/user/1000/teskpick-record-watch._tmp_sockets_w.clipboard.lock"},
      {"relative", "wayland-1", WatchedSelection::Clipboard, std::nullopt},
      {nullptr, "wayland-1", WatchedSelection::Clipboard, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(watch_lock_path(c.runtime_dir, c.display, c.selection), c.path) << c.display;
  }
}

TEST(WatchLock, ASecondWatcherIsToldWhoWatchesAlready) {
  testing_support::TempDir dir;
  const std::string clipboard = dir / "clipboard.lock";
  const std::string primary = dir / "primary.lock";
  // What a watcher that ended left behind: its process id, and too wide a mode.
  std::ofstream(clipboard) << "4194305\n";
  ::chmod(clipboard.c_str(), 0644);

  // Declared outside the block so that the lock outlives it and can be let go midway through the
  // test with reset().
  std::optional<WatchLock> first;
  {
    // The moved-from result is destroyed at the end of this block, which must not release the lock
    // that `first` now holds.
    auto taken = WatchLock::take(clipboard, "wayland-9", WatchedSelection::Clipboard);
    ASSERT_TRUE(taken.has_value()) << taken.error();
    first.emplace(std::move(*taken));
  }
  // The whole content is compared, so digits left over from the longer old line would show if the
  // file were overwritten without being cut.
  EXPECT_EQ(testing_support::file_bytes(clipboard), std::format("{}\n", ::getpid()));
  struct stat info {};
  ASSERT_EQ(::stat(clipboard.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // Both attempts come from this one process, so the lock must conflict within a process too.
  // Classic fcntl record locks would not, as they belong to the process as a whole.
  const auto second = WatchLock::take(clipboard, "wayland-9", WatchedSelection::Clipboard);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), std::format("another watcher (process {}) already records the "
                                        "clipboard of wayland-9",
                                        ::getpid()));
  // The primary selection has a watcher of its own.
  const auto beside = WatchLock::take(primary, "wayland-9", WatchedSelection::Primary);
  // `beside` has to stay alive here, since it is what the next attempt on the same path runs into.
  ASSERT_TRUE(beside.has_value()) << beside.error();
  const auto second_primary = WatchLock::take(primary, "wayland-9", WatchedSelection::Primary);
  ASSERT_FALSE(second_primary.has_value());
  EXPECT_NE(second_primary.error().find("already records the primary selection of wayland-9"),
            std::string::npos)
      << second_primary.error();

  // Destroying the holder is enough to free the path for the next taker.
  first.reset();
  const auto after = WatchLock::take(clipboard, "wayland-9", WatchedSelection::Clipboard);
  EXPECT_TRUE(after.has_value()) << after.error();
}

TEST(WatchLock, RefusesWhatIsNoRegularFile) {
  testing_support::TempDir dir;
  const std::string target = dir / "target";
  std::ofstream(target) << "kept\n";
  const std::string fifo = dir / "fifo";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  const std::string link = dir / "link";
  std::filesystem::create_symlink(target, link);
  const std::string folder = dir / "folder";
  std::filesystem::create_directory(folder);

  // The link leads to a regular file, so it is refused only if it is not followed. An open that
  // waited for the FIFO's other end would hang here.
  for (const std::string& path : {fifo, link, folder}) {
    const auto taken = WatchLock::take(path, "wayland-1", WatchedSelection::Clipboard);
    ASSERT_FALSE(taken.has_value()) << path;
    EXPECT_TRUE(taken.error().starts_with(path + " is not a regular file")) << taken.error();
  }
  // A refusal leaves things as they were: the FIFO is not replaced, and the link's target is not
  // emptied or given a process id.
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(testing_support::file_bytes(target), "kept\n");
}

}  // namespace
}  // namespace teskpick
