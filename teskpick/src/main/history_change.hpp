// What Delete and Ctrl+P ask of the history, made without holding up the panel: a
// history that another program holds locked is tried again later, while the panel that
// asked is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace teskpick {

// One change the user asked of the entry a row shows.
struct HistoryChange {
  enum class Kind { Delete, Pin, Unpin };
  Kind kind = Kind::Delete;
  // The entry, as its row knows it: the id that Delete removes, the content hash that a
  // pin names.
  std::int64_t id = 0;
  std::string content_hash;

  bool operator==(const HistoryChange&) const = default;
};

// Adds `change` to `pending`, the changes asked but not yet made, in the order asked.
// Each entry has one change pending at most, as the user sees its row: a second Delete
// of it adds nothing, a Delete takes the place of its pending pin or unpin (its pin goes
// with it), a pin or unpin of an entry whose Delete is pending adds nothing, and a
// second Ctrl+P undoes the first, which was never made: both are dropped.
void queue_change(std::vector<HistoryChange>& pending, HistoryChange change);

enum class ChangeOutcome {
  Made,    // committed
  Locked,  // another program holds the history locked: worth trying again
  Gone,    // a pin of an entry that is no longer in the history
  Failed,  // any other failure: the history is as it was
};

struct ChangeResult {
  ChangeOutcome outcome = ChangeOutcome::Failed;
  // Of a Delete made: image files whose removal a lock put off (settle_images).
  std::vector<std::string> unsettled_images;
};

// Makes `change` on a connection of its own, which waits kShowingBusyTimeout at most for
// a locked history, so that a panel is never held up longer than a showing's reading is.
ChangeResult make_change(const HistoryChange& change);

// Removes what it can of `paths`, as a Delete removes its row's files
// (remove_unnamed_images), on a connection that waits as briefly; the paths still kept
// by a lock, to settle later.
std::vector<std::string> settle_images(const std::vector<std::string>& paths);

}  // namespace teskpick
