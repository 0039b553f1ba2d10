#include "copy_back.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "child_launch.hpp"
#include "regular_file.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

constexpr const char* kWlCopy = "wl-copy";

// Starts wl-copy from a short-lived intermediate process and waits for that one only.
// wl-copy itself is never waited for, yet leaves no zombie behind: once the intermediate
// has exited it belongs to init (or the session's subreaper), which reaps it.
bool start_detached(const ChildLaunch& launch) {
  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) ::_exit(launch.start() ? 0 : 1);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool start_wl_copy(const std::vector<std::string>& arguments, int input) {
  const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null) return false;
  const auto launch = ChildLaunch::prepare(kWlCopy, arguments, {input, null.get(), null.get()});
  return launch && start_detached(*launch);
}

bool copy_png(const ClipEntry& entry) {
  if (!entry.image_path) return false;
  // Anything but a regular file counts as missing: a FIFO would keep the picker waiting
  // for a writer, and a device or a folder is no image.
  const auto image = open_regular_file(*entry.image_path);
  if (!image) return false;
  return start_wl_copy({"--type", "image/png"}, image->get());
}

bool copy_text(const ClipEntry& entry) {
  if (!entry.content) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  UniqueFd read_end(ends[0]);
  const UniqueFd write_end(ends[1]);
  if (!start_wl_copy({}, read_end.get())) return false;
  // Only wl-copy may hold the reading end: should it stop reading, the write then fails
  // instead of waiting forever on a reader that is still us.
  read_end.reset();
  return write_all(write_end.get(), *entry.content).has_value();
}

}  // namespace

bool copy_to_clipboard(ClipEntry entry) {
  return entry.mime_type == "image/png" ? copy_png(entry) : copy_text(entry);
}

}  // namespace teskpick
