#include "watch/selection_recording.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <format>
#include <iterator>
#include <utility>
#include <variant>

#include "clip_kind.hpp"
#include "history_store.hpp"
#include "recorder.hpp"
#include "store_failure.hpp"
#include "watch/offer_plan.hpp"

namespace teskpick {
namespace {

// How long a retry looks for the lock to be free before it waits for the next turn: the
// loop, not a statement, does the waiting, so that the watcher stays responsive.
constexpr std::chrono::milliseconds kRetryLockWait{100};

bool busy(const StoreError& error) {
  const auto* sqlite = std::get_if<SqliteFailure>(&error.cause);
  return sqlite != nullptr && sqlite->primary_code == SQLITE_BUSY;
}

// Whether a write could begin now. Anything but a lock answers yes: the write itself then
// says what is wrong.
bool history_free() {
  auto store = HistoryStore::open(kRetryLockWait);
  if (!store) return !busy(store.error());
  auto transaction = store->begin_write();
  return transaction || !busy(transaction.error());
}

WatchedSelection other_than(WatchedSelection selection) {
  return selection == WatchedSelection::Clipboard ? WatchedSelection::Primary
                                                  : WatchedSelection::Clipboard;
}

bool is_image_type(std::string_view mime_type) { return mime_type.starts_with("image/"); }

// Why the main format of a copy is not recorded when it did not come whole.
std::string unread_main_line(const FormatRead& main, ReadEnd end, std::int64_t max_text_bytes) {
  switch (end) {
    case ReadEnd::TooLarge:
      if (!is_image_type(main.read_as)) {
        return std::format("skipped a text of more than {} bytes (--max-text-bytes)",
                           max_text_bytes);
      }
      return std::format("skipped an image of more than {} bytes ({})", main.max_bytes,
                         main.read_as);
    case ReadEnd::TimedOut:
      return std::format(
          "skipped a copy: the application that offers it did not send its {} in time",
          main.read_as);
    case ReadEnd::Failed:
    case ReadEnd::Whole:
      break;
  }
  return std::format("skipped a copy: its {} could not be read", main.read_as);
}

std::string clock_time(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[16] = "?";
  if (::localtime_r(&time, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

WatchWorld real_world() {
  return {
      [](std::string_view line) {
        std::fprintf(stderr, "teskpick-record: %.*s\n", static_cast<int>(line.size()), line.data());
      },
      [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      },
      [] { return std::chrono::steady_clock::now(); },
  };
}

std::size_t SelectionRecording::Copy::size() const {
  std::size_t total = bytes.size();
  for (const EntryFormat& format : formats) {
    if (format.data) total += format.data->size();
    for (const std::string& name : format.mime_types) total += name.size();
  }
  return total;
}

SelectionRecording::SelectionRecording(WatchSettings settings, WatchWorld world)
    : settings_(std::move(settings)), world_(std::move(world)) {}

SelectionRecording::SelectionState& SelectionRecording::state(WatchedSelection selection) {
  return states_[selection == WatchedSelection::Clipboard ? 0 : 1];
}

void SelectionRecording::selected(WatchedSelection selection, OfferedCopy& offer) {
  SelectionState& current = state(selection);
  ++current.generation;
  current.last.reset();
  if (auto copy = read_copy(selection, offer)) record(std::move(*copy));
}

std::optional<SelectionRecording::Copy> SelectionRecording::read_copy(WatchedSelection selection,
                                                                      OfferedCopy& offer) {
  const std::int64_t now = world_.seconds_now();
  if (recording_paused(now)) return std::nullopt;
  const Screens* screens = settings_.screens;
  if (screens != nullptr && !screens->apps.empty() && from_ignored_app(screens->apps, world_.say)) {
    return std::nullopt;
  }
  const OfferPlan plan = plan_offer(offer.mime_types(), settings_.max_text_bytes);
  // Every read of the copy shares one deadline, so that a source that stalls each format
  // in turn costs no more than one that stalls one.
  const Deadline whole = world_.steady_now() + kWholeOfferDeadline;
  const auto read = [&](const FormatRead& format) {
    return offer.read(format.read_as, format.max_bytes,
                      std::min(whole, world_.steady_now() + format.deadline));
  };
  if (plan.hint) {
    // Alone and first: a secret copy is not read at all.
    const OfferedBytes hint = read(hint_read());
    if (hint.end != ReadEnd::Whole) {
      world_.say(std::format("skipped a copy whose password manager hint ({}) could not be read",
                             kPasswordManagerHint));
      return std::nullopt;
    }
    if (hint_says_secret(hint.bytes)) return std::nullopt;
  }
  if (!plan.main) return std::nullopt;
  OfferedBytes main = read(*plan.main);
  if (main.end != ReadEnd::Whole) {
    world_.say(unread_main_line(*plan.main, main.end, settings_.max_text_bytes));
    return std::nullopt;
  }
  // A format that did not come whole is left out; the copy is kept without it.
  std::vector<ReadFormat> others;
  for (const FormatRead& other : plan.others) {
    // Once the copy's time is up, the rest is not even asked for.
    if (world_.steady_now() >= whole) break;
    OfferedBytes got = read(other);
    if (got.end == ReadEnd::Whole) others.push_back({other.names, std::move(got.bytes)});
  }
  Copy copy;
  copy.selection = selection;
  copy.generation = state(selection).generation;
  copy.copied_at = now;
  copy.bytes = std::move(main.bytes);
  copy.formats = formats_to_keep(plan.main->names, copy.bytes, std::move(others));
  return copy;
}

void SelectionRecording::record(Copy copy) {
  // Nothing overtakes what waits: the history keeps the copies in the order they came.
  if (!waiting_.empty()) retry();
  if (!waiting_.empty() || attempt(copy, true) == Attempt::Busy) wait(std::move(copy));
}

SelectionRecording::Attempt SelectionRecording::attempt(Copy& copy, bool first) {
  if (!first && !history_free()) return Attempt::Busy;
  RecordSettings record_settings;
  record_settings.now = copy.copied_at;
  record_settings.max_items = settings_.max_items;
  record_settings.converter = settings_.converter;
  record_settings.max_text_bytes = settings_.max_text_bytes;
  record_settings.max_age = settings_.max_age;
  record_settings.text_screen = settings_.screens ? settings_.screens->text_screen() : nullptr;
  record_settings.busy_timeout = settings_.busy_timeout;
  record_settings.formats = std::move(copy.formats);
  auto recorded = record_clipboard(copy.bytes, record_settings);
  copy.formats = std::move(record_settings.formats);
  if (!recorded) {
    if (recorded.error().history_busy) return Attempt::Busy;
    world_.say(recorded.error().message);
    return Attempt::Done;
  }
  if (!recorded->skip_reason.empty()) world_.say(recorded->skip_reason);
  SelectionState& current = state(copy.selection);
  if (recorded->kind == RecordOutcome::Recorded && current.generation == copy.generation) {
    current.last = Recorded{std::move(recorded->content_hash), copy.copied_at};
  }
  return Attempt::Done;
}

void SelectionRecording::wait(Copy copy) {
  if (waiting_.empty()) last_try_ = world_.steady_now();
  copy.waiting_since = world_.steady_now();
  waiting_bytes_ += copy.size();
  waiting_.push_back(std::move(copy));
  while (!waiting_.empty() &&
         (waiting_.size() > kMaxWaitingCopies || waiting_bytes_ > kMaxWaitingBytes)) {
    give_up(waiting_.front(), "more copies waited for the locked history than are kept");
    waiting_bytes_ -= waiting_.front().size();
    waiting_.pop_front();
  }
}

void SelectionRecording::give_up(const Copy& copy, std::string_view why) {
  const auto kind = classify_clip(copy.bytes);
  const char* what = !kind ? "a copy" : *kind == ClipKind::Text ? "a text" : "an image";
  world_.say(std::format("lost {} of {} bytes copied at {}: {}", what, copy.bytes.size(),
                         clock_time(copy.copied_at), why));
}

std::optional<Deadline> SelectionRecording::retry_due() const {
  if (waiting_.empty()) return std::nullopt;
  return last_try_ + kBusyRetryEvery;
}

void SelectionRecording::retry() {
  last_try_ = world_.steady_now();
  while (!waiting_.empty()) {
    Copy& head = waiting_.front();
    if (world_.steady_now() - head.waiting_since >= kBusyGiveUpAfter) {
      give_up(head, "the history stayed locked for a minute");
    } else if (attempt(head, false) == Attempt::Busy) {
      return;
    }
    waiting_bytes_ -= head.size();
    waiting_.pop_front();
  }
}

void SelectionRecording::finish() {
  retry();
  for (const Copy& copy : waiting_)
    give_up(copy, "the recorder ended while the history was locked");
  waiting_.clear();
  waiting_bytes_ = 0;
}

void SelectionRecording::cleared(WatchedSelection selection) {
  SelectionState& current = state(selection);
  const std::uint64_t generation = current.generation++;
  const std::optional<Recorded> last = std::exchange(current.last, std::nullopt);
  if (!settings_.forget_cleared) return;
  const std::int64_t after = world_.seconds_now() - *settings_.forget_cleared;
  const std::string line =
      std::format("removed the entry that the {} was cleared of (--forget-cleared)",
                  selection_words(selection));

  const auto waiting = std::ranges::find_if(waiting_, [&](const Copy& copy) {
    return copy.selection == selection && copy.generation == generation;
  });
  if (waiting != waiting_.end()) {
    if (waiting->copied_at <= after) return;
    waiting_bytes_ -= waiting->size();
    waiting_.erase(waiting);
    world_.say(line);
    return;
  }
  if (!last || last->at <= after) return;
  // The other selection's last copy made the same entry: it is still held there.
  const std::optional<Recorded>& other = state(other_than(selection)).last;
  if (other && other->hash == last->hash) return;
  auto store =
      settings_.busy_timeout ? HistoryStore::open(*settings_.busy_timeout) : HistoryStore::open();
  auto forgotten = store ? store->forget_entry(last->hash, after)
                         : std::expected<bool, StoreError>(std::unexpected(store.error()));
  if (!forgotten) {
    world_.say(store_failure("forget the cleared entry", forgotten.error()).message);
  } else if (*forgotten) {
    world_.say(line);
  }
}

}  // namespace teskpick
