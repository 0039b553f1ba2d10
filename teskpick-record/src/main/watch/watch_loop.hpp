// The watcher's one loop: it sleeps in poll() over the display's socket and a signalfd,
// and wakes for nothing else unless a copy waits for a locked history. Selections are
// handled while the display's events are dispatched, so an ending signal is acted on
// only between them, never in the middle of a write.
#pragma once

#include <expected>
#include <optional>

#include "deadline.hpp"
#include "unique_fd.hpp"

struct wl_display;

namespace teskpick {

// SIGTERM and SIGINT blocked for the whole process and readable instead from the
// descriptor returned; the errno value when that failed. Called before anything else
// starts, so that no signal ends the process while it writes.
std::expected<UniqueFd, int> take_ending_signals();

// What the loop serves besides the display's events.
class LoopWork {
 public:
  virtual ~LoopWork() = default;
  // When the loop must wake for run_due(); none: nothing waits, sleep until an event.
  virtual std::optional<Deadline> due() const = 0;
  virtual void run_due() = 0;
  // Whether the watch has nothing more to wait for (the compositor ended it).
  virtual bool done() const = 0;
};

enum class WatchEnd {
  Signalled,    // SIGTERM or SIGINT
  DisplayGone,  // the connection failed or closed
  Done,         // work.done()
};

// Dispatches the display's events and runs `work` when it is due, until one of the ends.
WatchEnd run_watch_loop(wl_display* display, int signal_fd, LoopWork& work);

}  // namespace teskpick
