// Putting a chosen entry back on the Wayland clipboard through wl-copy, which keeps
// serving it after the picker has gone. Nothing here blocks the main loop: a text is
// written to wl-copy in pieces, as fast as it reads them, and a wl-copy that stops
// reading is ended at a deadline instead of holding the picker (and the keyboard) up.
#pragma once

#include <chrono>
#include <functional>

#include "clip_entry.hpp"

namespace teskpick {

enum class CopyBackEnd {
  Handed,      // wl-copy has the whole of the entry (and, when waited for, took the clipboard)
  NotStarted,  // nothing to copy (no text, no regular image file), or wl-copy could not start
  Failed,      // wl-copy went away before reading it all, or ended in failure
  TimedOut,    // wl-copy did not read it all (or, when waited for, end) in time: it was ended
};

struct CopyBackOptions {
  // Names the entry's type (`--type`) instead of letting wl-copy guess one.
  bool name_type = false;
  // Waits for wl-copy's own process to end, which it does once it serves the clipboard,
  // and counts a failing exit as a failure.
  bool wait_for_exit = false;
  std::chrono::milliseconds deadline{3000};
};

// Starts wl-copy (found through PATH) for `entry`: a PNG entry from its image file, which
// becomes wl-copy's standard input unread (only a regular file: a FIFO would keep wl-copy
// waiting for a writer), any other entry's text through a pipe. Without `name_type` the
// command line is plain `wl-copy` for a text and `wl-copy --type image/png` for a PNG.
// `done` is called once, from the main loop, never from inside this call. The child is
// reaped by the main loop, and a picker that quits meanwhile leaves it to init. Expects
// SIGPIPE to be ignored.
void copy_back(const ClipEntry& entry, CopyBackOptions options,
               std::function<void(CopyBackEnd)> done);

}  // namespace teskpick
