// One run of the recorder: the captured bytes in, at most one row (and image file) of
// the shared history out.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry_format.hpp"
#include "record_command_line.hpp"
#include "record_failure.hpp"
#include "text_screen.hpp"

namespace teskpick {

struct RecordSettings {
  std::int64_t now = 0;  // seconds since the Unix epoch: the caller's clock
  std::int64_t max_items = 750;
  // The image converter that JPEG, GIF, WebP and BMP go through; none: converter_path(),
  // found only when such an image comes, so that a text or PNG copy never looks.
  std::optional<std::string> converter;
  std::int64_t max_text_bytes = kDefaultMaxTextBytes;  // a larger text is skipped
  // Unpinned entries older than this many seconds before `now` go at each recording.
  std::optional<std::int64_t> max_age = std::nullopt;
  // Texts that --ignore-text and --ignore-secrets keep out; none: every text is kept.
  const TextScreen* text_screen = nullptr;
  // How long each statement waits for a history that another program holds locked; none:
  // the store's own wait. A wait that runs out fails with history_busy set.
  std::optional<std::chrono::milliseconds> busy_timeout = std::nullopt;
  // The copy's other formats, kept beside its row (HistoryStore::add_formats) in the same
  // transaction. A format without data stands for the bytes as copied: when an image is
  // stored converted, it keeps those bytes as its data, the row holding the PNG.
  std::vector<EntryFormat> formats = {};
};

struct RecordOutcome {
  enum Kind { Recorded, Skipped };
  Kind kind = Recorded;
  // Why the capture was skipped, as the line the recorder prints after its
  // "teskpick-record: " prefix; empty when that needs no word (empty or blank text).
  std::string skip_reason;
  // The recorded entry's content hash; empty when skipped.
  std::string content_hash;
};

// Classifies the bytes and records them: text as a row of its own, an image as a file
// named by its hash plus a row naming it. Images are stored as PNG, the one image type
// the picker can put back: a PNG exactly as copied, other formats converted by the
// image converter (run_converter), which runs for them alone. The content_hash covers
// the bytes as stored (the text, the PNG file), and a content already recorded moves to
// the top instead of adding a row: a converted image whether it is copied again as it
// was or comes back from the picker as its PNG.
// The formats are written with the row. Unpinned rows older than `max_age` and the oldest
// unpinned rows beyond `max_items` are deleted with the insert; once that has committed, so are the
// image files of the recorder's own that no row names any more (remove_unnamed_images). Empty and
// blank text is skipped without touching the disk or a word; text beyond `max_text_bytes`, text in
// which the text screen finds a pattern, bytes that are neither UTF-8 text nor a known image, and
// images beyond the image limits or that do not decode completely (a PNG is read through with
// check_png) are skipped the same way, with a skip_reason. A converter that gives no verdict is a
// failure, as a history that cannot be written is. A failure leaves no new row and no new file
// behind, and every row that was there with its file.
std::expected<RecordOutcome, RecordFailure> record_clipboard(std::string_view bytes,
                                                             const RecordSettings& settings);

}  // namespace teskpick
