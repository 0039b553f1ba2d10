#include "row_reuse.hpp"

#include <unordered_map>

namespace teskpick {
namespace {

bool same_content(const ClipEntry& a, const ClipEntry& b) {
  return a.mime_type == b.mime_type && a.content == b.content && a.image_path == b.image_path &&
         a.content_hash == b.content_hash;
}

}  // namespace

std::vector<std::optional<std::size_t>> reusable_rows(const std::vector<const ClipEntry*>& shown,
                                                      const std::vector<ClipEntry>& fresh) {
  std::unordered_map<std::int64_t, std::size_t> by_id;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != nullptr) by_id.try_emplace(shown[i]->id, i);
  }
  std::vector<std::optional<std::size_t>> reuse;
  reuse.reserve(fresh.size());
  for (const ClipEntry& entry : fresh) {
    const auto found = by_id.find(entry.id);
    if (found != by_id.end() && same_content(*shown[found->second], entry)) {
      reuse.emplace_back(found->second);
      by_id.erase(found);
    } else {
      reuse.emplace_back(std::nullopt);
    }
  }
  return reuse;
}

}  // namespace teskpick
