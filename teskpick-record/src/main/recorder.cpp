#include "recorder.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

#include "clip_kind.hpp"
#include "content_hash.hpp"
#include "history_store.hpp"
#include "image_conversion.hpp"
#include "image_file.hpp"

namespace teskpick {
namespace {

RecordFailure store_failure(const StoreError& error) {
  const auto* sqlite = std::get_if<SqliteFailure>(&error.cause);
  return RecordFailure{"cannot record the clipboard in " + history_dir() + "/history.db: " +
                       (sqlite ? sqlite->message : std::string("unexpected data in the history"))};
}

}  // namespace

std::string images_dir() {
  std::filesystem::path directory = std::filesystem::path(history_dir()) / "images";
  std::error_code error;
  auto absolute = std::filesystem::absolute(directory, error);
  return (error ? directory : absolute).string();
}

std::expected<RecordOutcome, RecordFailure> record_clipboard(std::string_view bytes,
                                                             const RecordSettings& settings) {
  const auto kind = classify_clip(bytes);
  if (!kind) return RecordOutcome::Skipped;
  // Converted before anything touches the disk, so an image that does not decode is
  // skipped like any other content that cannot be used.
  std::optional<std::string> converted;
  if (*kind != ClipKind::Text && *kind != ClipKind::Png) {
    converted = convert_to_png(bytes, mime_type_of(*kind));
    if (!converted) return RecordOutcome::Skipped;
  }
  const ClipKind stored_kind = converted ? ClipKind::Png : *kind;
  const std::string_view stored_bytes = converted ? std::string_view(*converted) : bytes;

  auto store = HistoryStore::open();
  if (!store) return std::unexpected(store_failure(store.error()));

  // The hash of the bytes as stored, so a converted image is found again both when the
  // same file is copied once more (the conversion gives the same PNG) and when the picker
  // has put it back on the clipboard, as that PNG.
  NewEntry entry{std::string(mime_type_of(stored_kind)), std::nullopt, std::nullopt,
                 content_hash(stored_bytes)};
  std::optional<WrittenFile> image;
  if (stored_kind == ClipKind::Text) {
    entry.content = std::string(bytes);
  } else {
    auto written =
        write_whole_file(images_dir(), image_file_name(entry.content_hash), stored_bytes);
    if (!written) return std::unexpected(written.error());
    entry.image_path = written->path;
    image = std::move(*written);
  }

  auto recorded = store->record(entry, settings.now, settings.max_items);
  if (!recorded) {
    if (image && image->is_new) ::unlink(image->path.c_str());
    return std::unexpected(store_failure(recorded.error()));
  }
  for (const auto& path : recorded->dropped_image_paths) ::unlink(path.c_str());
  return RecordOutcome::Recorded;
}

}  // namespace teskpick
