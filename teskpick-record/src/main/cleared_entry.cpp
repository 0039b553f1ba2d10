#include "cleared_entry.hpp"

#include <algorithm>
#include <cctype>

#include "history_store.hpp"
#include "small_file.hpp"
#include "store_failure.hpp"

namespace teskpick {
namespace {

constexpr std::size_t kHashLength = 64;  // SHA-256 in hex

std::optional<std::string> noted_hash(const std::string& path) {
  auto text = read_small_file(path, kHashLength + 1);
  if (!text || text->size() != kHashLength + 1 || text->back() != '\n') return std::nullopt;
  text->pop_back();
  if (!std::ranges::all_of(*text, [](char c) { return std::isxdigit(c) && !std::isupper(c); })) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<std::string> last_recorded_path(const char* xdg_runtime_dir) {
  return runtime_file_path(xdg_runtime_dir, "teskpick-record.last");
}

std::expected<void, std::string> note_last_recorded(const std::string& path,
                                                    const std::optional<std::string>& hash) {
  if (!hash) return remove_small_file(path);
  if (auto written = replace_small_file(path, *hash + "\n"); !written) {
    // A note that stayed behind would name an entry the clipboard no longer holds.
    (void)remove_small_file(path);
    return written;
  }
  return {};
}

std::expected<bool, RecordFailure> forget_cleared_entry(const std::string& path, std::int64_t now,
                                                        std::int64_t within) {
  const auto hash = noted_hash(path);
  if (auto removed = remove_small_file(path); !removed) {
    return std::unexpected(RecordFailure{removed.error()});
  }
  if (!hash) return false;
  auto store = HistoryStore::open();
  if (!store) return std::unexpected(store_failure("forget the cleared entry", store.error()));
  auto forgotten = store->forget_newest(*hash, now - within);
  if (!forgotten) {
    return std::unexpected(store_failure("forget the cleared entry", forgotten.error()));
  }
  return *forgotten;
}

}  // namespace teskpick
