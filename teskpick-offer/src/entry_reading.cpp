#include "entry_reading.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "clip_entry.hpp"
#include "history_store.hpp"
#include "regular_file.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

// The picker waits for the clipboard to be taken: a history that the recorder holds
// locked for longer than this is reported rather than waited out.
constexpr std::chrono::seconds kBusyTimeout{1};

std::string store_failure(const StoreError& error) {
  if (const auto* refused = std::get_if<UnsafePlace>(&error.cause)) return refusal_line(*refused);
  const auto* sqlite = std::get_if<SqliteFailure>(&error.cause);
  return "cannot read the history: " +
         (sqlite ? sqlite->message : std::string("unexpected data in the history"));
}

// Whether the entry's own bytes are offered at all: an entry without formats offers
// them alone, and a format without data stands for them.
bool offers_own_bytes(const std::vector<EntryFormat>& formats) {
  return formats.empty() ||
         std::ranges::any_of(formats, [](const EntryFormat& format) { return !format.data; });
}

// An image's bytes are its file's, and only a regular file's: anything else in its place
// counts as missing.
std::expected<std::string, std::string> own_bytes(const ClipEntry& entry) {
  if (!is_image(entry)) {
    if (!entry.content) return std::unexpected("the entry holds no text");
    return *entry.content;
  }
  if (!entry.image_path) return std::unexpected("the entry's image file is missing");
  auto file = open_regular_file(*entry.image_path);
  if (!file) return std::unexpected("the entry's image file is missing");
  auto bytes = read_to_end(file->get());
  if (!bytes) {
    return std::unexpected("cannot read the entry's image file " + *entry.image_path + ": " +
                           std::generic_category().message(bytes.error()));
  }
  return std::move(*bytes);
}

}  // namespace

std::expected<EntryContent, std::string> read_entry(std::int64_t id) {
  auto store = HistoryStore::open(kBusyTimeout);
  if (!store) return std::unexpected(store_failure(store.error()));
  // The row and its formats as one state of the history: the recorder may trim or
  // replace the entry between two reads.
  auto reading = store->begin_read();
  if (!reading) return std::unexpected(store_failure(reading.error()));
  auto entries = store->entries_with_ids({id});
  if (!entries) return std::unexpected(store_failure(entries.error()));
  if (entries->empty()) return std::unexpected("the entry is no longer in the history");
  auto formats = store->formats(id);
  if (!formats) return std::unexpected(store_failure(formats.error()));

  ClipEntry& entry = entries->front();
  EntryContent content{entry.mime_type, {}, std::move(*formats)};
  if (offers_own_bytes(content.formats)) {
    auto bytes = own_bytes(entry);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    content.bytes = std::move(*bytes);
  }
  return content;
}

}  // namespace teskpick
