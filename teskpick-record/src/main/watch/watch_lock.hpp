// One watcher per display and selection: two would record every copy twice. The first
// holds an flock on a file of the runtime directory named for the display and the
// selection, holding its process id so that a second can say who is there already. The
// lock goes with the process, however it ends.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "unique_fd.hpp"

namespace teskpick {

enum class WatchedSelection { Clipboard, Primary };

// "clipboard" or "primary selection", as the lines say it.
std::string_view selection_words(WatchedSelection selection);

// The display's name: WAYLAND_DISPLAY's value, "wayland-0" (libwayland's own default) when
// it is unset or empty.
std::string display_name(const char* wayland_display);

// <runtime dir>/teskpick-record-watch.<display>.<clipboard|primary>.lock, with every "/"
// of a display given as a path made "_"; none without an absolute XDG_RUNTIME_DIR.
std::optional<std::string> watch_lock_path(const char* xdg_runtime_dir, std::string_view display,
                                           WatchedSelection selection);

class WatchLock {
 public:
  // Takes the lock at `path` (made when missing, mode 0600) and writes this process's id
  // into it. The error is the line to show, without the program's prefix: another watcher
  // with its process id when one holds the lock, a refusal when something other than the
  // user's own regular file lies there (it is left alone, and never blocks the opening).
  static std::expected<WatchLock, std::string> take(const std::string& path,
                                                    std::string_view display,
                                                    WatchedSelection selection);

 private:
  explicit WatchLock(UniqueFd file) : file_(std::move(file)) {}
  UniqueFd file_;
};

}  // namespace teskpick
