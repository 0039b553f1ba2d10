// What the watcher does with each new selection and each clearing of one: the rules of
// the one-shot recorder, applied to a copy it reads itself. For every copy, in this
// order: a pause skips it without a word; --ignore-app asks the compositor which
// application has the focus as the copy arrives; a password manager's hint that it is
// secret skips it without reading anything else; then its formats are read as the offer
// plan says, and record_clipboard keeps the main one as the entry's row with the others
// beside it. A history that another program holds locked loses no copy: it waits, in
// memory and bounded, for a minute at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "copy_rules.hpp"
#include "deadline.hpp"
#include "entry_format.hpp"
#include "record_command_line.hpp"
#include "watch/offer_reading.hpp"
#include "watch/watch_lock.hpp"

namespace teskpick {

struct WatchSettings {
  std::int64_t max_items = 750;
  std::int64_t max_text_bytes = kDefaultMaxTextBytes;
  std::optional<std::int64_t> max_age;
  std::optional<std::int64_t> forget_cleared;  // seconds, as RecordCli's
  const Screens* screens = nullptr;            // none: nothing is screened
  std::optional<std::string> converter;        // none: the installed image converter
  // How long a write waits for a locked history before the copy is kept to wait; none:
  // the store's own wait.
  std::optional<std::chrono::milliseconds> busy_timeout;
};

// What the watcher takes from the world: where its lines go and the clocks. Tests bring
// their own.
struct WatchWorld {
  Say say;
  std::function<std::int64_t()> seconds_now;  // since the Unix epoch, as rows are dated
  std::function<Deadline()> steady_now;
};

// Lines on standard error, the system's clocks.
WatchWorld real_world();

// A copy that waits for a locked history is tried again this often, for this long.
inline constexpr std::chrono::milliseconds kBusyRetryEvery{500};
inline constexpr std::chrono::seconds kBusyGiveUpAfter{60};
// What may wait at most; beyond it the oldest waiting copy is given up.
inline constexpr std::size_t kMaxWaitingCopies = 16;
inline constexpr std::size_t kMaxWaitingBytes = 256 * 1024 * 1024;

class SelectionRecording {
 public:
  SelectionRecording(WatchSettings settings, WatchWorld world);

  // A new copy on `selection`, read here and now: the offer is gone once this returns.
  void selected(WatchedSelection selection, OfferedCopy& offer);
  // `selection` was cleared. Under --forget-cleared, the entry its last copy made goes
  // when it was recorded within the window, unless the other selection's last copy made
  // it too; a copy of it that still waits for the history is dropped.
  void cleared(WatchedSelection selection);

  // When to call retry(): none while nothing waits.
  std::optional<Deadline> retry_due() const;
  // Writes what waits, in the order it came, as far as the history lets it; gives up
  // what waited too long.
  void retry();
  // The end of the watch: one last try, then each copy still waiting is given up.
  void finish();

 private:
  // One copy read whole, ready for the history.
  struct Copy {
    WatchedSelection selection = WatchedSelection::Clipboard;
    std::uint64_t generation = 0;  // of its selection, when it came
    std::int64_t copied_at = 0;    // seconds since the epoch
    std::string bytes;             // the main format
    std::vector<EntryFormat> formats;
    Deadline waiting_since{};

    std::size_t size() const;
  };
  struct Recorded {
    std::string hash;
    std::int64_t at = 0;
  };
  struct SelectionState {
    // Counts the selection's changes: a copy written late updates `last` only when no
    // other change came after it.
    std::uint64_t generation = 0;
    std::optional<Recorded> last;  // what its last copy left on top of the history
  };
  enum class Attempt { Done, Busy };

  SelectionState& state(WatchedSelection selection);
  // The copy's formats read as the plan says; none when it is skipped.
  std::optional<Copy> read_copy(WatchedSelection selection, OfferedCopy& offer);
  void record(Copy copy);
  Attempt attempt(Copy& copy, bool first);
  void wait(Copy copy);
  void give_up(const Copy& copy, std::string_view why);

  WatchSettings settings_;
  WatchWorld world_;
  SelectionState states_[2];
  std::deque<Copy> waiting_;
  std::size_t waiting_bytes_ = 0;
  Deadline last_try_{};
};

}  // namespace teskpick
