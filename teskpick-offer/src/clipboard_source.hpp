// The clipboard taken and served through data control, which needs no window and no
// keyboard focus: the standard ext-data-control-v1 where the compositor offers it, else
// wlroots' zwlr-data-control-unstable-v1, which it grew out of and which matches it
// message for message; one implementation serves both.
#pragma once

#include <expected>
#include <memory>
#include <vector>

#include "offered_formats.hpp"

struct wl_display;

namespace teskpick {

enum class SourceFailure {
  Unsupported,  // neither protocol is offered, or no seat
  DisplayGone,  // the connection failed
  TakenFirst,   // another program took the clipboard before it was confirmed ours
};

class ClipboardSource {
 public:
  // Binds the manager and the first seat of `display`, offers `formats` (whose bytes
  // must outlive the source) and makes them the seat's clipboard, then waits for the
  // compositor to answer a sync: the clipboard is then ours unless the source was
  // cancelled meanwhile. Requests that come before are served already.
  static std::expected<std::unique_ptr<ClipboardSource>, SourceFailure> take(
      wl_display* display, std::vector<OfferedFormat> formats);

  virtual ~ClipboardSource() = default;

  // Serves every request for the clipboard (prepare_forked_sends() first) until another
  // program takes it: true then, false when the display went away first.
  virtual bool serve() = 0;
};

}  // namespace teskpick
