// The clipboard as a data-control client sees it: every new selection of the seat, with
// the formats its source offers, and every clearing of it, as they happen, without a
// window or the keyboard focus. The standard ext-data-control-v1 is used where the
// compositor offers it, else wlroots' zwlr-data-control-unstable-v1, which it grew out of
// and which matches it message for message; one implementation serves both.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string_view>

#include "watch/offer_reading.hpp"
#include "watch/watch_lock.hpp"

struct wl_display;

namespace teskpick {

enum class DataControlMissing {
  NoManager,    // neither protocol is offered
  NoSeat,       // no seat, so no selection to watch
  DisplayGone,  // the display failed while being asked
};

class DataControl {
 public:
  // A new copy (the offer lives until the next one on that selection, which the call
  // never sees), or none: the selection was cleared.
  using Listener = std::function<void(WatchedSelection, OfferedCopy*)>;

  // Binds the manager and the first seat of `display` and makes the seat's data device,
  // which reports the current selections at once: they come with the next dispatch. The
  // primary selection is reported only with `watch_primary`; its offers are dropped
  // unread otherwise.
  static std::expected<std::unique_ptr<DataControl>, DataControlMissing> bind(wl_display* display,
                                                                              bool watch_primary,
                                                                              Listener listener);

  virtual ~DataControl() = default;

  // Whether the compositor can report the primary selection here at all: not through
  // version 1 of the wlroots protocol.
  virtual bool reports_primary() const = 0;
  // Whether the compositor ended the data device (its seat went): nothing more comes.
  virtual bool finished() const = 0;
  // "ext-data-control-v1" or "wlr-data-control-unstable-v1".
  virtual std::string_view protocol() const = 0;
};

}  // namespace teskpick
