#include "recorder.hpp"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <format>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "clip_kind.hpp"
#include "content_hash.hpp"
#include "history_store.hpp"
#include "image_converter.hpp"
#include "image_file.hpp"
#include "image_folder.hpp"
#include "png_check.hpp"
#include "store_failure.hpp"
#include "utf8.hpp"

namespace teskpick {
namespace {

// What a capture is kept as, once its bytes have been checked: the bytes as they are
// (text, a PNG that checks out), a PNG made of them, or nothing, with the word on why.
struct Verdict {
  std::optional<std::string> converted;    // the PNG stored in place of the bytes
  std::optional<std::string> skip_reason;  // present: the capture is skipped, and why
};

std::expected<Verdict, RecordFailure> checked_capture(std::string_view bytes, ClipKind kind,
                                                      const RecordSettings& settings) {
  if (kind == ClipKind::Text) {
    if (std::cmp_greater(bytes.size(), settings.max_text_bytes)) {
      return Verdict{std::nullopt, std::format("skipped a text of {} bytes: more than {} "
                                               "(--max-text-bytes)",
                                               bytes.size(), settings.max_text_bytes)};
    }
    if (settings.text_screen != nullptr) {
      if (auto reason = settings.text_screen->skip_reason(bytes)) {
        return Verdict{std::nullopt, std::move(*reason)};
      }
    }
    return Verdict{};
  }
  if (kind == ClipKind::Png) {
    const auto checked =
        check_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!checked) return Verdict{std::nullopt, skip_message(checked.error(), mime_type_of(kind))};
    return Verdict{};
  }
  const std::string converter = settings.converter ? *settings.converter : converter_path();
  auto converted = run_converter(converter, bytes, mime_type_of(kind));
  if (!converted) return std::unexpected(converted.error());
  if (!*converted) return Verdict{std::nullopt, converted->error().skip_message};
  return Verdict{std::move(**converted), {}};
}

// Why bytes that are neither text nor an image are not kept; nothing to say of empty or
// blank text, which is no loss.
std::string unrecorded_reason(std::string_view bytes) {
  if (tesk::is_valid_utf8(bytes)) return {};
  return std::format(
      "skipped {} bytes that are neither valid UTF-8 text nor a PNG, JPEG, GIF, WebP or BMP "
      "image",
      bytes.size());
}

// A newly written image file, removed again unless its row is committed. Only a file
// that was not there before goes: an older one is another row's.
class UncommittedImage {
 public:
  UncommittedImage() = default;
  explicit UncommittedImage(WrittenFile file) : file_(std::move(file)) {}
  UncommittedImage(UncommittedImage&& other) noexcept : file_(std::exchange(other.file_, {})) {}
  UncommittedImage& operator=(UncommittedImage&& other) noexcept {
    std::swap(file_, other.file_);
    return *this;
  }
  ~UncommittedImage() {
    if (file_ && file_->is_new) ::unlink(file_->path.c_str());
  }

  void keep() { file_.reset(); }

 private:
  std::optional<WrittenFile> file_;
};

// The formats of a copy whose row holds a conversion: those that stand for the bytes as
// copied get them as their own data, for those names must not be answered with the PNG.
std::vector<EntryFormat> with_copied_bytes(std::vector<EntryFormat> formats,
                                           std::string_view bytes) {
  for (EntryFormat& format : formats) {
    if (!format.data) format.data = std::string(bytes);
  }
  return formats;
}

}  // namespace

std::expected<RecordOutcome, RecordFailure> record_clipboard(std::string_view bytes,
                                                             const RecordSettings& settings) {
  const auto kind = classify_clip(bytes);
  if (!kind) return RecordOutcome{RecordOutcome::Skipped, unrecorded_reason(bytes), {}};
  // Checked and converted before anything touches the disk, so an image that cannot be
  // used is skipped like any other content, with a word on why.
  auto verdict = checked_capture(bytes, *kind, settings);
  if (!verdict) return std::unexpected(verdict.error());
  if (verdict->skip_reason) {
    return RecordOutcome{RecordOutcome::Skipped, std::move(*verdict->skip_reason), {}};
  }
  const std::optional<std::string>& converted = verdict->converted;
  const ClipKind stored_kind = converted ? ClipKind::Png : *kind;
  const std::string_view stored_bytes = converted ? std::string_view(*converted) : bytes;

  auto store =
      settings.busy_timeout ? HistoryStore::open(*settings.busy_timeout) : HistoryStore::open();
  if (!store) return std::unexpected(store_failure("record the clipboard", store.error()));
  // The image file is written inside the transaction: another recorder clearing or
  // trimming the history cannot remove the file between its writing and its row.
  auto transaction = store->begin_write();
  if (!transaction) {
    return std::unexpected(store_failure("record the clipboard", transaction.error()));
  }

  // The hash of the bytes as stored, so a converted image is found again both when the
  // same file is copied once more (the conversion gives the same PNG) and when the picker
  // has put it back on the clipboard, as that PNG.
  NewEntry entry{std::string(mime_type_of(stored_kind)), std::nullopt, std::nullopt,
                 content_hash(stored_bytes)};
  UncommittedImage image;  // goes before the transaction: its file goes under the lock
  if (stored_kind == ClipKind::Text) {
    entry.content = std::string(bytes);
  } else {
    auto written =
        write_whole_file(images_dir(), image_file_name(entry.content_hash), stored_bytes);
    if (!written) return std::unexpected(written.error());
    entry.image_path = written->path;
    image = UncommittedImage(std::move(*written));
  }

  auto recorded = store->record(*transaction, entry, settings.now, settings.max_items);
  if (!recorded) return std::unexpected(store_failure("record the clipboard", recorded.error()));
  if (!settings.formats.empty()) {
    const auto kept = converted ? store->add_formats(*transaction, recorded->id,
                                                     with_copied_bytes(settings.formats, bytes))
                                : store->add_formats(*transaction, recorded->id, settings.formats);
    if (!kept) return std::unexpected(store_failure("record the clipboard", kept.error()));
  }
  std::vector<std::string> dropped = std::move(recorded->dropped_image_paths);
  if (settings.max_age) {
    auto expired = store->expire(*transaction, settings.now - *settings.max_age);
    if (!expired) return std::unexpected(store_failure("record the clipboard", expired.error()));
    dropped.insert(dropped.end(), std::make_move_iterator(expired->begin()),
                   std::make_move_iterator(expired->end()));
  }
  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(store_failure("record the clipboard", committed.error()));
  }
  image.keep();
  // Not before the commit: a failed one brings the dropped rows back, files and all.
  remove_unnamed_images(*store, dropped);
  return RecordOutcome{RecordOutcome::Recorded, {}, std::move(entry.content_hash)};
}

}  // namespace teskpick
